/*
 * Keeps configuration values in memory in two maps keyed by the GUID's text, one for integers and
 * one for strings, so one GUID can hold a value of each.
 */
#include "player/ConfigStore.h"

int MemoryConfigStore::GetInt(const char* guid, int initial) {
    auto found = ints_.find(guid);
    return found == ints_.end() ? initial : found->second;
}

void MemoryConfigStore::SetInt(const char* guid, int value) { ints_[guid] = value; }

std::string MemoryConfigStore::GetString(const char* guid, const char* initial) {
    auto found = strings_.find(guid);
    return found == strings_.end() ? std::string(initial) : found->second;
}

void MemoryConfigStore::SetString(const char* guid, const char* value) { strings_[guid] = value; }
