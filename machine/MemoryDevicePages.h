#pragma once

#include <cstdint>

// The 4 KB device pages of the direct window are redirected to small pages
// just above 8 MB of RDRAM offset. Those offsets lie beyond every RDRAM
// size, so an access there never reaches storage: the accessors hand it to
// the device routines, and compiled code faults there.
struct DevicePage {
    uint32_t physical;  // the device page's physical address
    uint32_t offset;    // its RDRAM-block offset
};

constexpr uint32_t kDevicePagesStart = 0x800000;
constexpr uint32_t kDevicePageCount = 13;
constexpr uint32_t kDevicePagesEnd = kDevicePagesStart + kDevicePageCount * 0x1000;

constexpr DevicePage kDevicePages[kDevicePageCount] = {
    {0x04000000, 0x800000},  // SP DMEM
    {0x04001000, 0x801000},  // SP IMEM
    {0x04004000, 0x802000},
    {0x04008000, 0x803000},
    {0x04100000, 0x804000},  // DP command
    {0x04200000, 0x805000},
    {0x04300000, 0x806000},  // MI
    {0x04400000, 0x807000},  // VI
    {0x04500000, 0x808000},  // AI
    {0x04600000, 0x809000},  // PI
    {0x04700000, 0x80A000},  // RI
    {0x04800000, 0x80B000},  // SI
    {0x1FC00000, 0x80C000},  // PIF
};

// The direct window: cached and uncached segments, physical = virtual & mask.
constexpr uint32_t kDirectWindowStart = 0x80000000;
constexpr uint32_t kDirectWindowEnd = 0xC0000000;  // exclusive
constexpr uint32_t kDirectPhysicalMask = 0x1FFFFFFF;
constexpr uint32_t kCachedSegment = 0x80000000;
constexpr uint32_t kUncachedSegment = 0xA0000000;

// Physical addresses that host accesses may form above N64MEM.
constexpr uint32_t kPhysicalWindowBytes = 0x20000000;

inline bool InDirectWindow(uint32_t address) {
    return address >= kDirectWindowStart && address < kDirectWindowEnd;
}
