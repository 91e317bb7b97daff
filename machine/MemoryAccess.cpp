#include <cstring>

#include "machine/Memory.h"

// Offsets at or beyond RdramBytes are never host accesses here: the device
// pages, RDRAM space an 8 MB machine would have, and every physical address a
// TLB entry reaches beyond RDRAM go to the device routines.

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
        Value = N64MEM[offset ^ 3];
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
    if (offset < RdramBytes) {
        std::memcpy(&Value, N64MEM + ((offset & ~1u) ^ 2), sizeof(Value));
    } else {
        Value = 0;
    }
    return true;
}

bool Memory::LoadWord(uint32_t VAddr, uint32_t& Value) {
    uint32_t offset;
    if (!Translate(TLB_ReadMap, N64MEM, VAddr, offset)) {
        return false;
    }
    if (offset < RdramBytes) {
        Value = RdramWord(offset & ~3u);
        return true;
    }
    return ReadDeviceWord(TranslateDevicePage(offset), Value);
}

bool Memory::LoadDouble(uint32_t VAddr, uint64_t& Value) {
    uint32_t offsets[2];
    if (!Translate(TLB_ReadMap, N64MEM, VAddr, offsets[0]) || !Translate(TLB_ReadMap, N64MEM, VAddr + 4, offsets[1])) {
        return false;
    }
    uint32_t words[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        if (offsets[i] < RdramBytes) {
            words[i] = RdramWord(offsets[i] & ~3u);
        } else {
            ReadDeviceWord(TranslateDevicePage(offsets[i]), words[i]);
        }
    }
    Value = (static_cast<uint64_t>(words[0]) << 32) | words[1];
    return true;
}

bool Memory::StoreByte(uint32_t VAddr, uint8_t Value) {
    uint32_t offset;
    if (!Translate(TLB_WriteMap, N64MEM, VAddr, offset)) {
        return false;
    }
    if (offset < RdramBytes) {
        N64MEM[offset ^ 3] = Value;
    }
    return true;
}

bool Memory::StoreHalf(uint32_t VAddr, uint16_t Value) {
    uint32_t offset;
    if (!Translate(TLB_WriteMap, N64MEM, VAddr, offset)) {
        return false;
    }
    if (offset < RdramBytes) {
        std::memcpy(N64MEM + ((offset & ~1u) ^ 2), &Value, sizeof(Value));
    }
    return true;
}

bool Memory::StoreWord(uint32_t VAddr, uint32_t Value) {
    uint32_t offset;
    if (!Translate(TLB_WriteMap, N64MEM, VAddr, offset)) {
        return false;
    }
    if (offset < RdramBytes) {
        RdramWord(offset & ~3u) = Value;
        return true;
    }
    return WriteDeviceWord(TranslateDevicePage(offset), Value);
}

bool Memory::StoreDouble(uint32_t VAddr, uint64_t Value) {
    uint32_t offsets[2];
    if (!Translate(TLB_WriteMap, N64MEM, VAddr, offsets[0]) || !Translate(TLB_WriteMap, N64MEM, VAddr + 4, offsets[1])) {
        return false;
    }
    const uint32_t words[2] = {static_cast<uint32_t>(Value >> 32), static_cast<uint32_t>(Value)};
    for (int i = 0; i < 2; ++i) {
        if (offsets[i] < RdramBytes) {
            RdramWord(offsets[i] & ~3u) = words[i];
        } else {
            WriteDeviceWord(TranslateDevicePage(offsets[i]), words[i]);
        }
    }
    return true;
}
