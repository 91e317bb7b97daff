/*
 * Checks which RDRAM sizes are adopted, what survives growth from 4 to 8 MB, and that host reads
 * beyond the storage fault. The size tests build their own Memory, while the death tests use the
 * fixture's and read host addresses directly, past the accessors and their maps.
 */
#include <gtest/gtest.h>

#include "tests/machine/memory/MemoryFixture.h"

namespace {

uint32_t HostRead(const Memory& mem, uint32_t offset) {
    // Volatile keeps the load in place even when its result is unused; without it the death tests
    // could lose the access that should fault.
    return *reinterpret_cast<const volatile uint32_t*>(mem.N64MEM + offset);
}

bool AllZero(const uint8_t* p, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        if (p[i] != 0) {
            return false;
        }
    }
    return true;
}

TEST(RdramSize, OnlyFourAndEightMegabytesAreAdopted) {
    Memory mem(false);
    ASSERT_TRUE(mem.IsReady());
    // Neither a size between the two nor one word above 8 MB is rounded; a refusal leaves the
    // current size.
    for (uint32_t refused : {0u, 0x200000u, 0x600000u, 0x800004u, 0x1000000u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(mem.SetRdramSize(refused)) << std::hex << refused;
        EXPECT_EQ(mem.RdramBytes, kRdram4MB);
    }
    EXPECT_TRUE(mem.SetRdramSize(kRdram4MB));
    EXPECT_EQ(mem.RdramBytes, kRdram4MB);
    EXPECT_TRUE(mem.SetRdramSize(kRdram8MB));
    EXPECT_EQ(mem.RdramBytes, kRdram8MB);
    EXPECT_TRUE(mem.SetRdramSize(kRdram4MB)) << "a smaller size never shrinks the blocks";
    EXPECT_EQ(mem.RdramBytes, kRdram8MB);
}

TEST(RdramSize, GrowingInPlaceKeepsEverythingButTheRdramContents) {
    // Built for the recompiler so that growth also has its tables to resize.
    Memory mem(true);
    ASSERT_TRUE(mem.IsReady());
    mem.RomSpaceSize = kRomSpaceMax;
    mem.RebuildMaps();
    uint8_t* const rdram = mem.N64MEM;
    uint8_t* page = mem.RomPageForWriting(0);
    ASSERT_NE(page, nullptr);
    page[0] = 0x42;
    mem.DMEM[5] = 7;
    ASSERT_TRUE(mem.StoreWord(0x803FFFFC, 0x12345678));
    mem.JumpTable[0] = 9;

    ASSERT_TRUE(mem.SetRdramSize(kRdram8MB));

    EXPECT_EQ(mem.N64MEM, rdram) << "the block grows where it is";
    EXPECT_TRUE(AllZero(mem.N64MEM, kRdram8MB)) << "the state's RDRAM is copied into a zeroed block";
    EXPECT_EQ(mem.RomPages[0], page);
    EXPECT_EQ(page[0], 0x42);
    EXPECT_EQ(mem.DMEM[5], 7);
    EXPECT_EQ(mem.RomSpaceSize, kRomSpaceMax);
    // The maps need no rebuild: the upper 4 MB are now storage.
    uint32_t word = 0;
    // Stored through one segment and loaded through the other, at the last word of 8 MB.
    ASSERT_TRUE(mem.StoreWord(0xA07FFFFC, 0xABCDEF01));
    ASSERT_TRUE(mem.LoadWord(0x807FFFFC, word));
    EXPECT_EQ(word, 0xABCDEF01u);
    ASSERT_TRUE(mem.StoreWord(0x80400000, 0x11111111));
    EXPECT_EQ(HostRead(mem, 0x400000), 0x11111111u);
    // Recompiler tables sized for 8 MB and zeroed.
    EXPECT_EQ(mem.JumpTable[0], 0u);
    // For 8 MB the last indexes are 0x1FFFFF and 2047.
    EXPECT_EQ(mem.JumpTable[kRdram8MB / 4 - 1], 0u);
    EXPECT_EQ(mem.DelaySlotTable[kRdram8MB / 4096 - 1], 0u);
    mem.JumpTable[kRdram8MB / 4 - 1] = 1;
    mem.DelaySlotTable[kRdram8MB / 4096 - 1] = 1;
}

// Every host address that RDRAM base plus a physical address can form, beyond
// the RDRAM itself, is inaccessible: a stray host access faults there instead
// of reaching other memory.
using RdramWindowDeathTest = MemoryTest;

TEST_F(RdramWindowDeathTest, AddressesBeyondFourMegabytesFault) {
    for (uint32_t offset : {kRdram4MB, 0x7FFFFCu, 0x806000u, 0x80CFFCu, 0x10000000u, 0x1FFFFFFCu, 0x20000000u}) {
        // The read runs in a child process, so the loop survives each crash. 0x80CFFC lies in a
        // device page, whose offset has no host storage behind it.
        EXPECT_DEATH(HostRead(mem, offset), "") << std::hex << offset;
    }
    // The last word still reads, so the boundary is exact.
    EXPECT_EQ(HostRead(mem, kRdram4MB - 4), 0u);
}

TEST_F(RdramWindowDeathTest, GrowthCommitsOnlyTheEightMegabytes) {
    ASSERT_TRUE(mem.SetRdramSize(kRdram8MB));
    EXPECT_EQ(HostRead(mem, kRdram8MB - 4), 0u);
    for (uint32_t offset : {kRdram8MB, 0x806000u, 0x1FFFFFFCu}) {
        EXPECT_DEATH(HostRead(mem, offset), "") << std::hex << offset;
    }
}

}  // namespace
