#pragma once

#include <cstdint>
#include <cstring>

#include "machine/Memory.h"

// The interpreter's memory accesses. RDRAM, where nearly every access of a
// running game lands, is reached in place through the lookup maps; every
// other address (unmapped, devices, ROM) takes Memory's own routines, which
// decide the result for those.
namespace interp {

// The host address of the machine byte at a virtual address that the map
// sends into RDRAM; null when it goes elsewhere.
inline uint8_t* RdramAt(const Memory& mem, const MapEntry* map, uint32_t address) {
    const MapEntry entry = map[address >> 12];
    if (entry == 0) {
        return nullptr;
    }
    const uint32_t offset = static_cast<uint32_t>(entry + address - reinterpret_cast<MapEntry>(mem.N64MEM));
    return offset < mem.RdramBytes ? mem.N64MEM + offset : nullptr;
}

// Memory's routines are reached through these out-of-line calls, so that
// the in-place paths need no call set-up of their own.
[[gnu::noinline]] inline bool SlowLoad(Memory& m, uint32_t a, uint8_t& v) { return m.LoadByte(a, v); }
[[gnu::noinline]] inline bool SlowStore(Memory& m, uint32_t a, uint8_t v) { return m.StoreByte(a, v); }
[[gnu::noinline]] inline bool SlowLoad(Memory& m, uint32_t a, uint16_t& v) { return m.LoadHalf(a, v); }
[[gnu::noinline]] inline bool SlowStore(Memory& m, uint32_t a, uint16_t v) { return m.StoreHalf(a, v); }
[[gnu::noinline]] inline bool SlowLoad(Memory& m, uint32_t a, uint32_t& v) { return m.LoadWord(a, v); }
[[gnu::noinline]] inline bool SlowStore(Memory& m, uint32_t a, uint32_t v) { return m.StoreWord(a, v); }
[[gnu::noinline]] inline bool SlowLoad(Memory& m, uint32_t a, uint64_t& v) { return m.LoadDouble(a, v); }
[[gnu::noinline]] inline bool SlowStore(Memory& m, uint32_t a, uint64_t v) { return m.StoreDouble(a, v); }


// Storage order: a word is a host word, a halfword at address XOR 2, a byte
// at address XOR 3, a doubleword the high word first.
template <typename T>
constexpr uint32_t StorageAddress(uint32_t a) {
    return sizeof(T) == 1 ? a ^ 3 : sizeof(T) == 2 ? (a & ~1u) ^ 2 : a & ~3u;
}

template <typename T>
struct Access {
    static bool Load(Memory& m, uint32_t a, T& v) {
        if (const uint8_t* p = RdramAt(m, m.TLB_ReadMap, StorageAddress<T>(a))) {
            std::memcpy(&v, p, sizeof(T));
            return true;
        }
        return SlowLoad(m, a, v);
    }
    static bool Store(Memory& m, uint32_t a, T v) {
        if (uint8_t* p = RdramAt(m, m.TLB_WriteMap, StorageAddress<T>(a))) {
            std::memcpy(p, &v, sizeof(T));
            return true;
        }
        return SlowStore(m, a, v);
    }
};

// Doublewords are aligned here, so both words lie in one page.
template <>
struct Access<uint64_t> {
    static bool Load(Memory& m, uint32_t a, uint64_t& v) {
        if ((a & 7) == 0) {
            if (const uint8_t* p = RdramAt(m, m.TLB_ReadMap, a)) {
                uint32_t words[2];
                std::memcpy(words, p, 8);
                v = (static_cast<uint64_t>(words[0]) << 32) | words[1];
                return true;
            }
        }
        return SlowLoad(m, a, v);
    }
    static bool Store(Memory& m, uint32_t a, uint64_t v) {
        if ((a & 7) == 0) {
            if (uint8_t* p = RdramAt(m, m.TLB_WriteMap, a)) {
                const uint32_t words[2] = {static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)};
                std::memcpy(p, words, 8);
                return true;
            }
        }
        return SlowStore(m, a, v);
    }
};

}  // namespace interp
