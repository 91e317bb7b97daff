/*
 * Checks how addresses in the 0x80000000 and 0xA0000000 segments reach RDRAM, a device page or
 * nothing, and what a Memory object holds when built and after it is cleared. The DirectWindow
 * tests start with maps ready and no TLB entry, and compare the accessors' results with the host
 * words behind N64MEM. The construction and clearing tests build their own Memory, since they look
 * at the state before the maps exist or need the recompiler's blocks. There an access succeeds
 * only after RebuildMaps.
 */
#include <gtest/gtest.h>

#include "machine/MemoryDevicePages.h"
#include "tests/machine/memory/MemoryFixture.h"

namespace {

using DirectWindow = MemoryTest;

TEST_F(DirectWindow, CachedAndUncachedSegmentsReachTheSameRdramWord) {
    // The first two words, one in the middle, the start of the last 4 KB page and the last word of
    // 4 MB.
    const uint32_t physicals[] = {0x000000, 0x000004, 0x123454, 0x3FF000, 0x3FFFFC};
    for (uint32_t physical : physicals) {
        SCOPED_TRACE(physical);
        // The shift binds tighter than the OR, so each word gets its own pattern: 0x123454 >> 2 is
        // 0x48D15, which gives 0xC0DE8D15. A load from a wrong address would then show.
        SetHostWord(physical, 0xC0DE0000 | physical >> 2);
        uint32_t cached = 0, uncached = 0;
        ASSERT_TRUE(mem.LoadWord(0x80000000 | physical, cached));
        ASSERT_TRUE(mem.LoadWord(0xA0000000 | physical, uncached));
        EXPECT_EQ(cached, 0xC0DE0000 | physical >> 2);
        EXPECT_EQ(uncached, cached);

        ASSERT_TRUE(mem.StoreWord(0xA0000000 | physical, ~physical));
        EXPECT_EQ(HostWord(physical), ~physical);
        // VirtualToRdram replaces its argument with the offset from the RDRAM base, so it needs a
        // variable of its own.
        uint32_t address = 0x80000000 | physical;
        ASSERT_TRUE(mem.VirtualToRdram(address));
        EXPECT_EQ(address, physical);
    }
}

TEST_F(DirectWindow, KeepsBigEndianMachineOrderAsHostWords) {
    ASSERT_TRUE(mem.StoreWord(0x80000100, 0x11223344));
    ASSERT_TRUE(mem.StoreWord(0x80000104, 0x55667788));
    EXPECT_EQ(HostWord(0x100), 0x11223344u);

    // Bytes count from the most significant end of each word. On a little-endian host 0x11223344
    // lies as 44 33 22 11, so the accessor has to fetch machine byte 0 from host byte 3.
    const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    for (uint32_t i = 0; i < 8; ++i) {
        uint8_t byte = 0;
        ASSERT_TRUE(mem.LoadByte(0x80000100 + i, byte));
        EXPECT_EQ(byte, bytes[i]) << "byte " << i;
    }
    uint16_t half = 0;
    ASSERT_TRUE(mem.LoadHalf(0x80000100, half));
    EXPECT_EQ(half, 0x1122);
    ASSERT_TRUE(mem.LoadHalf(0xA0000106, half));
    EXPECT_EQ(half, 0x7788);
    uint64_t dword = 0;
    // The word at the lower address is the upper half. A plain 64-bit load on a little-endian host
    // would give 0x5566778811223344 instead.
    ASSERT_TRUE(mem.LoadDouble(0x80000100, dword));
    EXPECT_EQ(dword, 0x1122334455667788ull);

    // Narrow stores must leave the rest of the word alone: byte 1 turns 0x11223344 into
    // 0x11AA3344, and the half at 0x106 replaces only the low half of the second word.
    ASSERT_TRUE(mem.StoreByte(0x80000101, 0xAA));
    ASSERT_TRUE(mem.StoreHalf(0x80000106, 0xBBCC));
    EXPECT_EQ(HostWord(0x100), 0x11AA3344u);
    EXPECT_EQ(HostWord(0x104), 0x5566BBCCu);
    ASSERT_TRUE(mem.StoreDouble(0xA0000108, 0x0102030405060708ull));
    EXPECT_EQ(HostWord(0x108), 0x01020304u);
    EXPECT_EQ(HostWord(0x10C), 0x05060708u);
}

TEST_F(DirectWindow, LastRdramWordIsStorageAndTheNextGoesToTheDevices) {
    // With 4 MB this is 0x803FFFFC, so last + 4 is 0x80400000, the first address without storage.
    const uint32_t last = 0x80000000 + mem.RdramBytes - 4;
    SetHostWord(mem.RdramBytes - 4, 0xFEEDF00D);
    uint32_t word = 0;
    ASSERT_TRUE(mem.LoadWord(last, word));
    EXPECT_EQ(word, 0xFEEDF00Du);

    // Beyond the block nothing is read from or written to the host: the
    // window there is inaccessible, so reaching it would crash this test.
    uint8_t byte = 0x5A;
    uint16_t half = 0x5A5A;
    // Byte and half loads out here succeed and give 0. The nonzero fill proves that the accessor
    // wrote the result.
    EXPECT_TRUE(mem.LoadByte(last + 4, byte));
    EXPECT_EQ(byte, 0);
    EXPECT_TRUE(mem.LoadHalf(last + 4, half));
    EXPECT_EQ(half, 0);
    EXPECT_TRUE(mem.StoreByte(last + 4, 1));
    EXPECT_TRUE(mem.StoreHalf(last + 6, 1));
    EXPECT_TRUE(mem.StoreDouble(last + 4, 1));
    // The result is left unchecked; the call only has to return without touching the host window.
    // A word load, unlike the narrow ones, reports failure.
    mem.StoreWord(last + 4, 1);
    EXPECT_FALSE(mem.LoadWord(last + 4, word));
}

// Both forms of each device page lead to its device page, which translates
// back to the device's physical address with the offset inside the page kept.
TEST_F(DirectWindow, DevicePagesRedirectBothSegmentsAndTranslateBack) {
    for (const DevicePage& device : kDevicePages) {
        for (uint32_t segment : {0x80000000u, 0xA0000000u}) {
            SCOPED_TRACE(device.physical | segment);
            uint32_t address = (device.physical | segment) + 0x7C0;
            ASSERT_TRUE(mem.VirtualToRdram(address));
            EXPECT_EQ(address, device.offset + 0x7C0);
            EXPECT_EQ(Memory::TranslateDevicePage(address), device.physical + 0x7C0);
        }
    }
    // Device pages have offsets just above 8 MB: 0x80C000 stands for physical 0x1FC00000 and
    // 0x807000 for 0x04400000, and the low 12 bits carry over.
    EXPECT_EQ(Memory::TranslateDevicePage(0x80C7C0), 0x1FC007C0u);
    EXPECT_EQ(Memory::TranslateDevicePage(0x807010), 0x04400010u);
    // Outside the device pages an offset stays as it is.
    for (uint32_t offset : {0x0u, 0x7FFFFCu, 0x80D000u, 0x04040000u, 0x10000000u}) {
        EXPECT_EQ(Memory::TranslateDevicePage(offset), offset);
    }
    // The SP register page is not redirected: it is reached by the plain
    // direct mapping far beyond RDRAM.
    uint32_t spRegisters = 0xA4040010;
    ASSERT_TRUE(mem.VirtualToRdram(spRegisters));
    EXPECT_EQ(spRegisters, 0x04040010u);
}

// An entry of 0 means "no mapping", so wherever the host places the window,
// RDRAM must sit where every page of the direct window gets another entry.
// The maps are built from the base alone, so any address can stand in for it.
TEST_F(DirectWindow, NoPlacementOfRdramLeavesADirectPageUnmapped) {
    // Kept for the end of the test, because the loop points N64MEM at addresses that were never
    // allocated.
    uint8_t* const actual = mem.N64MEM;
    // Bases whose plain arithmetic gives 0: a segment's start, and a segment's
    // DMEM page minus its device-page offset.
    for (uintptr_t bad : {uintptr_t{0x80000000}, uintptr_t{0xA0000000}, uintptr_t{0x83800000}, uintptr_t{0xA3800000}}) {
        // Rounding any of these starts up to 64 KB lands exactly on the bad base, for example
        // 0x7FFF0001 on 0x80000000. The limits below then leave only the next multiple,
        // 0x80010000, which is 0x1FFFF above the start and so just under 0x20000.
        for (uintptr_t before : {uintptr_t{0}, uintptr_t{0x8000}, uintptr_t{0xFFFF}}) {
            SCOPED_TRACE(bad - before);
            uint8_t* base = Memory::RdramBaseIn(reinterpret_cast<uint8_t*>(bad - before));
            const uintptr_t chosen = reinterpret_cast<uintptr_t>(base);
            EXPECT_EQ(chosen % 0x10000, 0u);
            EXPECT_GE(chosen, bad - before);
            EXPECT_LT(chosen, bad - before + 0x20000) << "inside the slack of the reservation";
            mem.N64MEM = base;
            mem.RebuildMaps();
            for (uint32_t page = kDirectWindowStart; page < kDirectWindowEnd; page += 0x1000) {
                ASSERT_NE(mem.TLB_ReadMap[page >> 12], 0u) << std::hex << page;
                ASSERT_NE(mem.TLB_WriteMap[page >> 12], 0u) << std::hex << page;
            }
        }
    }
    // The maps are derived from the base, so they must be rebuilt once the real one is back.
    mem.N64MEM = actual;
    mem.RebuildMaps();
}

TEST_F(DirectWindow, ByteAndHalfAccessesToDeviceRegistersNeedNoDevice) {
    uint16_t half = 0xFFFF;
    EXPECT_TRUE(mem.LoadHalf(0xA4300000, half));
    EXPECT_EQ(half, 0);
    uint8_t byte = 0xFF;
    EXPECT_TRUE(mem.LoadByte(0xA4400010, byte));
    EXPECT_EQ(byte, 0);
    EXPECT_TRUE(mem.StoreByte(0xA4000000, 0x12));
    EXPECT_TRUE(mem.StoreHalf(0xA4001000, 0x1234));
    // The stores report success but are dropped. In the host-word layout used for RDRAM, machine
    // byte 0 would land in host byte 3, and the low byte of a half at 0 in host byte 2.
    EXPECT_EQ(mem.DMEM[3], 0);
    EXPECT_EQ(mem.IMEM[2], 0);
}

TEST_F(DirectWindow, UnmappedAddressesFailInEveryAccessor) {
    // A marker at physical 0: a store to the unmapped address 0 that slipped through to RDRAM
    // would overwrite it.
    SetHostWord(0, 0x12345678);
    // Includes the last word below the direct segments and the first address above them.
    // 0xFFFFFFF8 still has room for a doubleword without wrapping.
    for (uint32_t address : {0x00000000u, 0x00400000u, 0x7FFFFFFCu, 0xC0000000u, 0xFFFFFFF8u}) {
        SCOPED_TRACE(address);
        // A failed load must leave its output as it was, so every variable starts with a pattern
        // that is compared afterwards.
        uint8_t byte = 0xEE;
        uint16_t half = 0xEEEE;
        uint32_t word = 0xEEEEEEEE;
        uint64_t dword = 0xEEEEEEEEEEEEEEEEull;
        uint32_t translated = address;
        EXPECT_FALSE(mem.LoadByte(address, byte));
        EXPECT_FALSE(mem.LoadHalf(address, half));
        EXPECT_FALSE(mem.LoadWord(address, word));
        EXPECT_FALSE(mem.LoadDouble(address, dword));
        EXPECT_FALSE(mem.StoreByte(address, 1));
        EXPECT_FALSE(mem.StoreHalf(address, 1));
        EXPECT_FALSE(mem.StoreWord(address, 1));
        EXPECT_FALSE(mem.StoreDouble(address, 1));
        EXPECT_FALSE(mem.VirtualToRdram(translated));
        EXPECT_EQ(byte, 0xEE);
        EXPECT_EQ(half, 0xEEEE);
        EXPECT_EQ(word, 0xEEEEEEEEu);
        EXPECT_EQ(dword, 0xEEEEEEEEEEEEEEEEull);
        EXPECT_EQ(translated, address);
    }
    EXPECT_EQ(HostWord(0), 0x12345678u);
}

TEST(MemoryConstruction, StartsZeroedWithEmptyMaps) {
    Memory mem(false);
    ASSERT_TRUE(mem.IsReady());
    EXPECT_EQ(mem.RdramBytes, kRdram4MB);
    EXPECT_EQ(mem.RedirectDevicePages, 1u);
    EXPECT_EQ(mem.RomWritePending, 0u);
    uint32_t word = 0;
    EXPECT_FALSE(mem.LoadWord(0x80000000, word)) << "maps are built at the machine start";
    mem.RebuildMaps();
    // One word from each 4 KB page, 1024 in all, shows that every page of RDRAM is mapped.
    for (uint32_t offset = 0; offset < kRdram4MB; offset += 0x1000) {
        ASSERT_TRUE(mem.LoadWord(0x80000000 + offset, word));
        ASSERT_EQ(word, 0u) << offset;
    }
    for (uint32_t i = 0; i < kSpMemoryBytes; ++i) {
        ASSERT_EQ(mem.DMEM[i], 0) << i;
    }
    EXPECT_EQ(mem.IMEM, mem.DMEM + 0x1000);
    // ROM pages are null until one is requested through RomPageForWriting.
    for (uint8_t* page : mem.RomPages) {
        EXPECT_EQ(page, nullptr);
    }
}

TEST(MemoryConstruction, RecompilerBlocksExistOnlyForTheRecompiler) {
    Memory interpreter(false);
    ASSERT_TRUE(interpreter.IsReady());
    EXPECT_EQ(interpreter.RecompCode, nullptr);
    EXPECT_EQ(interpreter.JumpTable, nullptr);
    EXPECT_EQ(interpreter.DelaySlotTable, nullptr);

    Memory recompiler(true);
    ASSERT_TRUE(recompiler.IsReady());
    ASSERT_NE(recompiler.RecompCode, nullptr);
    // RecompCodeStart is a 64 KB aligned address inside the block at RecompCode. It must lie
    // strictly after the block's start, and the whole usable area must still end within the block.
    const uintptr_t code = reinterpret_cast<uintptr_t>(recompiler.RecompCode);
    const uintptr_t start = reinterpret_cast<uintptr_t>(recompiler.RecompCodeStart);
    EXPECT_EQ(start % 0x10000, 0u);
    EXPECT_GT(start, code);
    EXPECT_LE(start + kRecompCodeUsable, code + kRecompCodeBytes);
    // Both ends of the usable code area and of both tables are writable.
    recompiler.RecompCodeStart[0] = 0xC3;
    recompiler.RecompCodeStart[kRecompCodeUsable - 1] = 0xC3;
    ASSERT_NE(recompiler.JumpTable, nullptr);
    ASSERT_NE(recompiler.DelaySlotTable, nullptr);
    EXPECT_EQ(recompiler.JumpTable[0], 0u);
    // The jump table has an entry per RDRAM word, so 4 MB ends at index 0xFFFFF; the delay slot
    // table has one per 4096 bytes and ends at 1023.
    EXPECT_EQ(recompiler.JumpTable[kRdram4MB / 4 - 1], 0u);
    EXPECT_EQ(recompiler.DelaySlotTable[kRdram4MB / 4096 - 1], 0u);
    recompiler.JumpTable[kRdram4MB / 4 - 1] = 1;
    recompiler.DelaySlotTable[kRdram4MB / 4096 - 1] = 1;
}

TEST_F(DirectWindow, RdramByteAndHalfWritesFromFaultsStayInsideRdram) {
    struct Case {
        uint32_t offset;
        // Tells whether the write counts as handled, which includes writes that are dropped.
        bool done;
        bool written;
    };
    const Case cases[] = {
        {0x000010, true, true},    // inside RDRAM: the host byte at that offset
        {0x3FFFFE, true, true},
        {0x400000, true, false},   // RDRAM space of an 8 MB machine: dropped
        {0x7FFFFE, true, false},
        {0x800000, false, false},  // beyond 8 MB of physical space
        {0x04000000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(mem.WriteRdramByte(c.offset, 0xAB), c.done);
        EXPECT_EQ(mem.WriteRdramHalf(c.offset, 0xCDEF), c.done);
        if (c.written) {
            // Offsets here are host offsets without byte swapping, so 0xCDEF lies low byte first.
            // At 0x3FFFFE its second byte is the last one of RDRAM.
            EXPECT_EQ(mem.N64MEM[c.offset], 0xEF);
            EXPECT_EQ(mem.N64MEM[c.offset + 1], 0xCD);
        }
    }
}

TEST(MemoryClear, EmptiesTheMachineButKeepsTheCartridge) {
    Memory recompiler(true);
    ASSERT_TRUE(recompiler.IsReady());
    recompiler.RomSpaceSize = kRomSpaceMax;
    recompiler.RebuildMaps();
    // ROM pages span 1 MB, so this offset falls in page 1, the entry compared after the clear.
    uint8_t* page = recompiler.RomPageForWriting(0x100000);
    ASSERT_NE(page, nullptr);
    page[0] = 0x77;
    ASSERT_TRUE(recompiler.StoreWord(0x803FFFFC, 0xFFFFFFFF));
    recompiler.DMEM[0] = 1;
    recompiler.IMEM[0xFFF] = 1;
    recompiler.JumpTable[kRdram4MB / 4 - 1] = 1;
    recompiler.DelaySlotTable[kRdram4MB / 4096 - 1] = 1;
    int32_t counters[4] = {};
    // The counters belong to the caller, here on the stack, so clearing may only drop the pointer.
    recompiler.BlocksPerPage = counters;

    recompiler.ClearMemory();

    uint32_t word = 0;
    EXPECT_FALSE(recompiler.LoadWord(0x80000000, word)) << "maps are cleared until the next start";
    recompiler.RebuildMaps();
    ASSERT_TRUE(recompiler.LoadWord(0x803FFFFC, word));
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(recompiler.DMEM[0], 0);
    EXPECT_EQ(recompiler.IMEM[0xFFF], 0);
    EXPECT_EQ(recompiler.JumpTable[kRdram4MB / 4 - 1], 0u);
    EXPECT_EQ(recompiler.DelaySlotTable[kRdram4MB / 4096 - 1], 0u);
    EXPECT_EQ(recompiler.BlocksPerPage, nullptr);
    EXPECT_EQ(recompiler.RomPages[1], page);
    EXPECT_EQ(page[0], 0x77);
    EXPECT_EQ(recompiler.RomSpaceSize, kRomSpaceMax);
}

}  // namespace
