#pragma once

#include <cstdint>

class CPU;

// A device's registers as word addresses mapped onto one of the CPU's
// register arrays: the word at `first` is regs[firstIndex].
using RegisterArray = uint32_t* CPU::*;

constexpr uint32_t kPifRamBase = 0x1FC007C0;
constexpr uint32_t kPifRamLast = 0x1FC007FC;   // the word whose store runs the PIF
constexpr uint32_t kSpMemoryBase = 0x04000000;
constexpr uint32_t kRdramWindowEnd = 0x00800000;

// True when the address lies in the 1 MB area of one of the devices whose
// registers are served (an unserved word there reads as 0).
inline bool InDeviceArea(uint32_t address) {
    switch (address >> 20) {
    case 0x03F: case 0x040: case 0x041: case 0x043: case 0x044:
    case 0x045: case 0x046: case 0x047: case 0x048:
        return true;
    default:
        return false;
    }
}
