#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "machine/Memory.h"
#include "machine/MemoryDevicePages.h"

namespace {

constexpr uint32_t kDirtyValid = 0x6;
constexpr uint32_t kValid = 0x2;
constexpr uint32_t kGlobal = 0x1;
constexpr uint32_t kOutsideEveryEntry = 0xBFC00000;  // a PC no test entry maps

// EntryLo with the physical page frame of a byte address and the given bits.
constexpr uint32_t EntryLo(uint32_t physical, uint32_t bits) {
    return (physical >> 6) | bits;
}

class Tlb : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem.IsReady());
        mem.ForgetTlb();
        // Every RDRAM word holds its own offset, so that a load shows the
        // physical address it reached.
        for (uint32_t offset = 0; offset < mem.RdramBytes; offset += 4) {
            std::memcpy(mem.N64MEM + offset, &offset, 4);
        }
    }

    void Write(uint32_t index, uint32_t pageMask, uint32_t entryHi, uint32_t lo0, uint32_t lo1,
               uint32_t pc = kOutsideEveryEntry) {
        cop0[PAGE_MASK_REGISTER] = pageMask;
        cop0[ENTRYHI_REGISTER] = entryHi;
        cop0[ENTRYLO0_REGISTER] = lo0;
        cop0[ENTRYLO1_REGISTER] = lo1;
        mem.WriteTLBEntry(index, cop0, pc);
    }

    // The RDRAM offset a load from the address reaches, or -1 on a miss.
    int64_t Loaded(uint32_t address) {
        uint32_t word = 0;
        return mem.LoadWord(address, word) ? int64_t{word} : -1;
    }
    bool Writable(uint32_t address) {
        uint32_t before = 0;
        const bool mapped = mem.LoadWord(address, before);
        const bool stored = mem.StoreWord(address, before);
        return mapped && stored;
    }

    // Every map entry is 0 or leads into the physical window above N64MEM.
    void ExpectMapsInsideTheWindow() {
        const MapEntry base = reinterpret_cast<MapEntry>(mem.N64MEM);
        for (const MapEntry* map : {mem.TLB_ReadMap, mem.TLB_WriteMap}) {
            for (uint32_t page = 0; page < kVirtualPageCount; ++page) {
                if (map[page] != 0) {
                    const MapEntry offset = map[page] + (MapEntry{page} << 12) - base;
                    ASSERT_LT(offset, MapEntry{kPhysicalWindowBytes}) << std::hex << (page << 12);
                }
            }
        }
    }

    Memory mem{false};
    uint32_t cop0[33] = {};
};

TEST_F(Tlb, FourKilobytePagesMapEvenAndOddFrames) {
    Write(0, 0, 0x00400000, 0x00000016, 0x00000056);
    EXPECT_EQ(Loaded(0x00400000), 0x0);
    EXPECT_EQ(Loaded(0x00400FFC), 0xFFC);
    EXPECT_EQ(Loaded(0x00401000), 0x1000);
    EXPECT_EQ(Loaded(0x00401FFC), 0x1FFC);
    EXPECT_TRUE(Writable(0x00400000));
    EXPECT_TRUE(Writable(0x00401000));
    EXPECT_EQ(Loaded(0x003FFFFC), -1);
    EXPECT_EQ(Loaded(0x00402000), -1);
    uint32_t address = 0x00401234;
    ASSERT_TRUE(mem.VirtualToRdram(address));
    EXPECT_EQ(address, 0x1234u);
}

TEST_F(Tlb, APageWithoutTheDirtyBitIsReadOnly) {
    Write(0, 0, 0x00400000, 0x00000012, 0x00000056);
    EXPECT_EQ(Loaded(0x00400010), 0x10);
    EXPECT_FALSE(mem.StoreWord(0x00400010, 0xFFFFFFFF));
    EXPECT_FALSE(mem.StoreByte(0x00400010, 0xFF));
    EXPECT_FALSE(mem.StoreDouble(0x00400010, 0));
    EXPECT_EQ(Loaded(0x00400010), 0x10) << "the store reached nothing";
    EXPECT_TRUE(Writable(0x00401000));
}

TEST_F(Tlb, PageMasksSetTheSizeOfBothRanges) {
    const struct {
        uint32_t pageMask;
        uint32_t size;
    } cases[] = {
        {0x00000000, 0x1000}, {0x00006000, 0x4000},   {0x0001E000, 0x10000},
        {0x0007E000, 0x40000}, {0x001FE000, 0x100000}, {0x007FE000, 0x400000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageMask);
        mem.ForgetTlb();
        const uint32_t vstart = 0x01000000;
        // The odd frame follows the even one in RDRAM only for sizes below
        // 4 MB; the even range starts at physical 0 either way.
        const uint32_t oddFrame = c.size < kRdram4MB ? c.size : 0;
        Write(3, c.pageMask, vstart, EntryLo(0, kDirtyValid), EntryLo(oddFrame, kDirtyValid));
        EXPECT_EQ(mem.PageRanges[6].VStart, vstart);
        EXPECT_EQ(mem.PageRanges[6].VEnd, vstart + c.size - 1);
        EXPECT_EQ(mem.PageRanges[7].VStart, vstart + c.size);
        EXPECT_EQ(mem.PageRanges[7].VEnd, vstart + 2 * c.size - 1);
        EXPECT_EQ(Loaded(vstart), 0);
        EXPECT_EQ(Loaded(vstart + c.size - 4), c.size - 4);
        EXPECT_EQ(Loaded(vstart + c.size), oddFrame);
        EXPECT_EQ(Loaded(vstart + 2 * c.size - 4), oddFrame + c.size - 4);
        EXPECT_EQ(Loaded(vstart - 4), -1);
        EXPECT_EQ(Loaded(vstart + 2 * c.size), -1);
    }
}

TEST_F(Tlb, AnInvalidRangeCountsForTheMissVectorButMapsNothing) {
    Write(1, 0, 0x00800000, EntryLo(0x2000, 0x4), EntryLo(0x3000, kDirtyValid));
    EXPECT_EQ(Loaded(0x00800000), -1);
    EXPECT_TRUE(mem.HasMapping(0x00800000));
    EXPECT_TRUE(mem.HasMapping(0x00800FFF));
    EXPECT_EQ(Loaded(0x00801000), 0x3000);
    EXPECT_FALSE(mem.HasMapping(0x00802000));
    EXPECT_FALSE(mem.HasMapping(0x007FFFFF));
    for (uint32_t direct : {0x80000000u, 0x9FFFFFFFu, 0xA4300000u, 0xBFFFFFFFu}) {
        EXPECT_TRUE(mem.HasMapping(direct)) << std::hex << direct;
    }
    for (uint32_t none : {0x00000000u, 0x7FFFFFFFu, 0xC0000000u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(mem.HasMapping(none)) << std::hex << none;
    }
}

TEST_F(Tlb, TheEntryThatMapsTheProgramCounterIsNeverReplaced) {
    Write(2, 0, 0x00400000, EntryLo(0x1000, kDirtyValid), EntryLo(0x2000, kDirtyValid));
    for (uint32_t pc : {0x00400000u, 0x00401800u, 0x00401FFCu}) {
        SCOPED_TRACE(pc);
        Write(2, 0, 0x00700000, EntryLo(0x5000, kDirtyValid), EntryLo(0x6000, kDirtyValid), pc);
        EXPECT_EQ(mem.TlbEntries[2].EntryHi, 0x00400000u);
        EXPECT_EQ(Loaded(0x00401800), 0x2800);
        EXPECT_EQ(Loaded(0x00700000), -1);
    }

    // From anywhere else the entry is replaced and its old pages are gone.
    Write(2, 0, 0x00700000, EntryLo(0x5000, kDirtyValid), EntryLo(0x6000, kDirtyValid), 0x00402000);
    EXPECT_EQ(Loaded(0x00400000), -1);
    EXPECT_EQ(Loaded(0x00401000), -1);
    EXPECT_EQ(Loaded(0x00700000), 0x5000);
    EXPECT_EQ(Loaded(0x00701004), 0x6004);
    EXPECT_FALSE(mem.HasMapping(0x00400000));
    EXPECT_FALSE(mem.StoreWord(0x00400000, 1)) << "no longer writable either";
    EXPECT_FALSE(mem.StoreWord(0x00401000, 1));
}

// The two words of a doubleword may lie in pages of different frames, or
// the second in no page at all.
TEST_F(Tlb, DoublewordsTranslateEachWord) {
    Write(0, 0, 0x00400000, EntryLo(0x3000, kDirtyValid), EntryLo(0x1000, kDirtyValid));
    uint64_t dword = 0;
    ASSERT_TRUE(mem.LoadDouble(0x00400FFC, dword));
    EXPECT_EQ(dword, (uint64_t{0x3FFC} << 32) | 0x1000);
    ASSERT_TRUE(mem.StoreDouble(0x00400FFC, 0x1111111122222222ull));
    EXPECT_EQ(Loaded(0x80003FFC), 0x11111111);
    EXPECT_EQ(Loaded(0x80001000), 0x22222222);

    Write(1, 0, 0x00800000, EntryLo(0x5000, kDirtyValid), EntryLo(0x6000, 0x4));  // odd page invalid
    dword = 0xEEEEEEEEEEEEEEEEull;
    EXPECT_FALSE(mem.LoadDouble(0x00800FFC, dword));
    EXPECT_EQ(dword, 0xEEEEEEEEEEEEEEEEull);
    EXPECT_FALSE(mem.StoreDouble(0x00800FFC, 0));
    EXPECT_EQ(Loaded(0x80005FFC), 0x5FFC) << "neither word is stored";
}

TEST_F(Tlb, EntriesInsideTheDirectWindowLeaveItUntouched) {
    Write(4, 0, 0x80000000, EntryLo(0x10000, kDirtyValid), EntryLo(0x20000, kDirtyValid));
    EXPECT_EQ(mem.PageRanges[8].RangeActive, 0u);
    EXPECT_EQ(Loaded(0x80000000), 0);
    EXPECT_EQ(Loaded(0x80001000), 0x1000);

    // A range that straddles the window's start maps only its part outside;
    // replacing it leaves the window's own mapping in place.
    Write(5, 0x6000, 0x7FFFE000, EntryLo(0x100000, kDirtyValid), EntryLo(0x200000, kDirtyValid));
    EXPECT_EQ(mem.PageRanges[10].RangeActive, 1u);
    EXPECT_EQ(Loaded(0x7FFFE000), 0x100000);
    EXPECT_EQ(Loaded(0x7FFFF004), 0x101004);
    EXPECT_EQ(Loaded(0x80000000), 0);
    EXPECT_EQ(Loaded(0x80001000), 0x1000);
    EXPECT_EQ(Loaded(0x80002000), 0x2000);
    Write(5, 0, 0x00400000, EntryLo(0, kDirtyValid), EntryLo(0, kDirtyValid));
    EXPECT_EQ(Loaded(0x7FFFE000), -1);
    EXPECT_EQ(Loaded(0x80000000), 0);
    EXPECT_EQ(Loaded(0x80001FFC), 0x1FFC);
    EXPECT_TRUE(Writable(0x80000000));
}

TEST_F(Tlb, RangesAtTheTopOfTheAddressSpaceEnd) {
    // The odd page ends at 0xFFFFFFFF.
    Write(6, 0, 0xFFFFE000, EntryLo(0x3000, kDirtyValid), EntryLo(0x4000, kDirtyValid));
    EXPECT_EQ(mem.PageRanges[13].VEnd, 0xFFFFFFFFu);
    EXPECT_EQ(Loaded(0xFFFFE000), 0x3000);
    EXPECT_EQ(Loaded(0xFFFFFFFC), 0x4FFC);
    EXPECT_EQ(Loaded(0x00000000), -1) << "nothing wrapped round to the bottom";
    Write(6, 0, 0x00400000, 0, 0);  // unmapping ends too
    EXPECT_EQ(Loaded(0xFFFFFFFC), -1);

    // 16 MB pages: an even range that would wrap stays unmapped; the odd one
    // starts past the wrap.
    Write(7, 0x01FFE000, 0xFFFFE000, EntryLo(0, kDirtyValid), EntryLo(0x100000, kDirtyValid));
    EXPECT_EQ(mem.PageRanges[14].RangeActive, 0u);
    EXPECT_EQ(Loaded(0xFFFFE000), -1);
    EXPECT_EQ(mem.PageRanges[15].VStart, 0x00FFE000u);
    EXPECT_EQ(Loaded(0x00FFE000), 0x100000);
    EXPECT_EQ(Loaded(0x011FDFFC), 0x2FFFFC);
    ExpectMapsInsideTheWindow();
}

TEST_F(Tlb, RangesBeyondPhysicalMemoryMapOnlyWhatTheWindowHolds) {
    // 16 KB pages from the last physical page: only that page is mapped.
    Write(8, 0x6000, 0x00400000, EntryLo(0x1FFFF000, kDirtyValid), EntryLo(0x1FFFF000, kDirtyValid));
    uint32_t address = 0x00400000;
    ASSERT_TRUE(mem.VirtualToRdram(address));
    EXPECT_EQ(address, 0x1FFFF000u);
    for (uint32_t beyond : {0x00401000u, 0x00403FFCu, 0x00405000u}) {
        uint32_t a = beyond;
        EXPECT_FALSE(mem.VirtualToRdram(a)) << std::hex << beyond;
    }
    // Frames past the physical window are not mapped at all.
    Write(9, 0, 0x00500000, EntryLo(0x20000000, kDirtyValid), 0xFFFFFFFF);
    EXPECT_EQ(Loaded(0x00500000), -1);
    EXPECT_EQ(Loaded(0x00501000), -1);
    EXPECT_EQ(mem.PageRanges[18].RangeActive, 0u);

    // RDRAM space a 4 MB machine lacks is mapped, and served in software.
    Write(10, 0, 0x00600000, EntryLo(0x700000, kDirtyValid), EntryLo(0x04300000, kDirtyValid));
    uint16_t half = 0xFFFF;
    EXPECT_TRUE(mem.LoadHalf(0x00600000, half));
    EXPECT_EQ(half, 0);
    EXPECT_TRUE(mem.StoreByte(0x00601000, 1));
    ExpectMapsInsideTheWindow();
}

TEST_F(Tlb, ReadReturnsTheEntryWithEntryHiMasked) {
    Write(31, 0x6000, 0x12346055, EntryLo(0x4000, kDirtyValid | kGlobal), EntryLo(0x8000, kValid));
    cop0[INDEX_REGISTER] = 0x3F;  // only the low 5 bits select
    cop0[PAGE_MASK_REGISTER] = cop0[ENTRYHI_REGISTER] = cop0[ENTRYLO0_REGISTER] = cop0[ENTRYLO1_REGISTER] = 0;
    mem.TLB_Read(cop0);
    EXPECT_EQ(cop0[PAGE_MASK_REGISTER], 0x6000u);
    EXPECT_EQ(cop0[ENTRYHI_REGISTER], 0x12340055u);
    EXPECT_EQ(cop0[ENTRYLO0_REGISTER], EntryLo(0x4000, kDirtyValid | kGlobal));
    EXPECT_EQ(cop0[ENTRYLO1_REGISTER], EntryLo(0x8000, kValid));
    EXPECT_EQ(mem.TlbEntries[31].EntryDefined, 1u);
}

TEST_F(Tlb, ProbeFindsTheFirstMatchingEntry) {
    Write(3, 0, 0x00400011, EntryLo(0, kDirtyValid), EntryLo(0, kDirtyValid));                       // ASID 0x11
    Write(4, 0x6000, 0x00800022, EntryLo(0, kDirtyValid), EntryLo(0, kDirtyValid));                  // ASID 0x22, 16 KB
    Write(5, 0, 0x00C00033, EntryLo(0, kDirtyValid | kGlobal), EntryLo(0, kDirtyValid | kGlobal));  // global
    Write(6, 0, 0x00400011, EntryLo(0, kDirtyValid), EntryLo(0, kDirtyValid));                       // duplicate of 3
    Write(7, 0, 0x01000144, EntryLo(0, kDirtyValid), EntryLo(0, kDirtyValid));                       // EntryHi bit 8
    Write(8, 0, 0x01400055, EntryLo(0, kDirtyValid | kGlobal), EntryLo(0, kDirtyValid));            // G on one page only
    const struct {
        uint32_t entryHi;
        uint32_t index;
    } cases[] = {
        {0x00400011, 3},
        {0x00401011, 3},           // the odd page of the same pair
        {0x00400012, 0x80000005},  // other ASID: no match, low bits kept
        {0x00806022, 4},           // VPN2 bits under the mask are ignored
        {0x00808022, 0x80000005},
        {0x00C000FF, 5},           // global entries match any ASID
        {0x01000099, 7},
        {0x01400055, 8},
        {0x01400066, 0x80000005},  // global only when both pages say so
        {0x02000011, 0x80000005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entryHi);
        cop0[INDEX_REGISTER] = 5;
        cop0[ENTRYHI_REGISTER] = c.entryHi;
        mem.TLB_Probe(cop0);
        EXPECT_EQ(cop0[INDEX_REGISTER], c.index);
    }
}

TEST_F(Tlb, ForgetAndRebuildFollowTheDefinedFlags) {
    Write(0, 0, 0x00400000, EntryLo(0x1000, kDirtyValid), EntryLo(0x2000, kDirtyValid));
    mem.ForgetTlb();
    EXPECT_EQ(mem.TlbEntries[0].EntryDefined, 0u);
    EXPECT_EQ(Loaded(0x00400000), -1);
    EXPECT_FALSE(mem.HasMapping(0x00400000));
    EXPECT_EQ(Loaded(0x80001000), 0x1000) << "the direct window is rebuilt";

    // Entries as a save state supplies them: only defined ones count.
    mem.TlbEntries[0] = TlbEntry{1, 0, 0x00400000, EntryLo(0x1000, kDirtyValid), EntryLo(0x2000, kValid)};
    mem.TlbEntries[1] = TlbEntry{0, 0, 0x00500000, EntryLo(0x1000, kDirtyValid), EntryLo(0x2000, kDirtyValid)};
    mem.PageRanges[2] = PageRange{0x00500000, 0x00500FFF, 0x1000, 1, 1, 0, 1};  // stale
    mem.RebuildMaps();
    EXPECT_EQ(Loaded(0x00400000), 0x1000);
    EXPECT_EQ(Loaded(0x00401000), 0x2000);
    EXPECT_FALSE(Writable(0x00401000));
    EXPECT_EQ(Loaded(0x00500000), -1);
    EXPECT_FALSE(mem.HasMapping(0x00500000));
    EXPECT_EQ(mem.PageRanges[0].GlobalBit, 0u);
}

// Entries are file input: whatever a state holds, rebuilding ends and leaves
// every map entry inside the physical window.
TEST_F(Tlb, ArbitraryEntriesStayInsideTheWindow) {
    std::mt19937 random(1234);
    const uint32_t edges[] = {0, 0x1FFFE000, 0x01FFE000, 0xFFFFFFFF, 0x7FFFE000, 0xBFFFE000, 0xFFFFE000};
    for (int round = 0; round < 4; ++round) {
        for (TlbEntry& entry : mem.TlbEntries) {
            auto pick = [&]() { return (random() & 1) ? edges[random() % 7] : static_cast<uint32_t>(random()); };
            entry = TlbEntry{pick(), pick(), pick(), pick() | kValid, pick()};
        }
        mem.RebuildMaps();
        ExpectMapsInsideTheWindow();
        EXPECT_EQ(Loaded(0x80000000 + 0x2000), 0x2000);
        for (uint32_t i = 0; i < kTlbEntryCount; ++i) {
            Write(i, 0, 0x00400000, 0, 0);
        }
        ExpectMapsInsideTheWindow();
    }
}

}  // namespace
