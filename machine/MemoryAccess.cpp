#include <cstring>

#include "machine/Memory.h"

// Offsets at or beyond RdramBytes are never host accesses here: the device
// pages, RDRAM space an 8 MB machine would have, and every physical address a
// TLB entry reaches beyond RDRAM go to the device routines.

namespace {

// Storage offset of a machine value of type T: words as they are, halfwords
// at XOR 2, bytes at XOR 3 (aligned down to the value's size).
template <typename T>
uint32_t StorageOffset(uint32_t offset) {
    static_assert(sizeof(T) <= 4, "doublewords are two words");
    return (offset & ~static_cast<uint32_t>(sizeof(T) - 1)) ^ static_cast<uint32_t>(4 - sizeof(T));
}

template <typename T>
T ReadStorage(const uint8_t* base, uint32_t offset) {
    T value;
    std::memcpy(&value, base + StorageOffset<T>(offset), sizeof(value));
    return value;
}

template <typename T>
void WriteStorage(uint8_t* base, uint32_t offset, T value) {
    std::memcpy(base + StorageOffset<T>(offset), &value, sizeof(value));
}

}  // namespace

bool Memory::Translate(const MapEntry* map, const uint8_t* base, uint32_t VAddr, uint32_t& Offset) {
    const MapEntry entry = map[VAddr >> 12];
    if (entry == 0) {
        return false;
    }
    Offset = static_cast<uint32_t>(entry + VAddr - reinterpret_cast<MapEntry>(base));
    return true;
}

bool Memory::VirtualToRdram(uint32_t& Address) const {
    return Translate(TLB_ReadMap, N64MEM, Address, Address);
}

bool Memory::LoadByte(uint32_t VAddr, uint8_t& Value) {
    uint32_t offset;
    if (!Translate(TLB_ReadMap, N64MEM, VAddr, offset)) {
        return false;
    }
    if (offset < RdramBytes) {
        Value = ReadStorage<uint8_t>(N64MEM, offset);
        return true;
    }
    uint32_t byte = 0;
    if (!ReadDeviceByte(TranslateDevicePage(offset), byte, true)) {
        byte = 0;
    }
    Value = static_cast<uint8_t>(byte);
    return true;
}

bool Memory::LoadHalf(uint32_t VAddr, uint16_t& Value) {
    uint32_t offset;
    if (!Translate(TLB_ReadMap, N64MEM, VAddr, offset)) {
        return false;
    }
    Value = offset < RdramBytes ? ReadStorage<uint16_t>(N64MEM, offset) : 0;
    return true;
}

bool Memory::LoadWord(uint32_t VAddr, uint32_t& Value) {
    uint32_t offset;
    if (!Translate(TLB_ReadMap, N64MEM, VAddr, offset)) {
        return false;
    }
    if (offset < RdramBytes) {
        Value = ReadStorage<uint32_t>(N64MEM, offset);
        return true;
    }
    return ReadDeviceWord(TranslateDevicePage(offset), Value);
}

template <typename T>
bool Memory::StoreSmall(uint32_t VAddr, T Value) {
    uint32_t offset;
    if (!Translate(TLB_WriteMap, N64MEM, VAddr, offset)) {
        return false;
    }
    // Beyond RDRAM the store is dropped: devices take only whole words.
    if (offset < RdramBytes) {
        WriteStorage<T>(N64MEM, offset, Value);
    }
    return true;
}

bool Memory::StoreByte(uint32_t VAddr, uint8_t Value) {
    return StoreSmall(VAddr, Value);
}

bool Memory::StoreHalf(uint32_t VAddr, uint16_t Value) {
    return StoreSmall(VAddr, Value);
}

bool Memory::StoreWord(uint32_t VAddr, uint32_t Value) {
    uint32_t offset;
    if (!Translate(TLB_WriteMap, N64MEM, VAddr, offset)) {
        return false;
    }
    if (offset < RdramBytes) {
        WriteStorage<uint32_t>(N64MEM, offset, Value);
        return true;
    }
    return WriteDeviceWord(TranslateDevicePage(offset), Value);
}

// Both words are translated before either is touched; beyond RDRAM each word
// goes to the device routines and the doubleword succeeds whatever they say.
bool Memory::LoadDouble(uint32_t VAddr, uint64_t& Value) {
    uint32_t offsets[2];
    if (!Translate(TLB_ReadMap, N64MEM, VAddr, offsets[0]) || !Translate(TLB_ReadMap, N64MEM, VAddr + 4, offsets[1])) {
        return false;
    }
    uint32_t words[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        if (offsets[i] < RdramBytes) {
            words[i] = ReadStorage<uint32_t>(N64MEM, offsets[i]);
        } else {
            ReadDeviceWord(TranslateDevicePage(offsets[i]), words[i]);
        }
    }
    Value = (static_cast<uint64_t>(words[0]) << 32) | words[1];
    return true;
}

bool Memory::StoreDouble(uint32_t VAddr, uint64_t Value) {
    uint32_t offsets[2];
    if (!Translate(TLB_WriteMap, N64MEM, VAddr, offsets[0]) || !Translate(TLB_WriteMap, N64MEM, VAddr + 4, offsets[1])) {
        return false;
    }
    const uint32_t words[2] = {static_cast<uint32_t>(Value >> 32), static_cast<uint32_t>(Value)};
    for (int i = 0; i < 2; ++i) {
        if (offsets[i] < RdramBytes) {
            WriteStorage<uint32_t>(N64MEM, offsets[i], words[i]);
        } else {
            WriteDeviceWord(TranslateDevicePage(offsets[i]), words[i]);
        }
    }
    return true;
}
