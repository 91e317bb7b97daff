#pragma once

#include <map>
#include <string>

// A host's store of configuration variables, each named by a GUID text such as
// "{49AB9F71-1936-4A72-93E0-29EA8CE76D07}". A variable the store has never
// held answers the initial value the caller gives.
class ConfigStore {
public:
    virtual ~ConfigStore() = default;
    virtual int GetInt(const char* guid, int initial) = 0;
    virtual void SetInt(const char* guid, int value) = 0;
    virtual std::string GetString(const char* guid, const char* initial) = 0;
    virtual void SetString(const char* guid, const char* value) = 0;
};

// A store that lives as long as the object: for hosts without their own and
// for tests.
class MemoryConfigStore : public ConfigStore {
public:
    int GetInt(const char* guid, int initial) override;
    void SetInt(const char* guid, int value) override;
    std::string GetString(const char* guid, const char* initial) override;
    void SetString(const char* guid, const char* value) override;

    bool Has(const char* guid) const { return ints_.count(guid) || strings_.count(guid); }

private:
    std::map<std::string, int> ints_;
    std::map<std::string, std::string> strings_;
};
