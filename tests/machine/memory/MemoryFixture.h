#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "machine/Memory.h"

// A machine's memory as the CPU start leaves it: maps rebuilt, no TLB entry,
// the loader's ROM size.
class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem.IsReady());
        mem.ForgetTlb();
        mem.RomSpaceSize = kRomSpaceMax;
    }

    uint32_t HostWord(uint32_t offset) const {
        uint32_t word;
        std::memcpy(&word, mem.N64MEM + offset, sizeof(word));
        return word;
    }
    void SetHostWord(uint32_t offset, uint32_t word) { std::memcpy(mem.N64MEM + offset, &word, sizeof(word)); }

    // Writes a ROM word at a ROM-space offset in storage order.
    void SetRomWord(uint32_t offset, uint32_t word) {
        uint8_t* page = mem.RomPageForWriting(offset);
        ASSERT_NE(page, nullptr);
        std::memcpy(page + (offset & (kRomPageBytes - 1) & ~3u), &word, sizeof(word));
    }

    Memory mem{false};
};
