/*
 * Checks cartridge ROM from its page table up to the processor's load and store calls. ROM is held
 * in 1 MB pages that exist only once written, with the bytes of each word in reverse order, and
 * RomSpaceSize sets where valid offsets end. A store never changes the pages; it is held until the
 * next word read takes it, so the order of reads matters in the tests that store. Reads beyond the
 * end give a pattern, zero or a refusal, depending on the routine.
 */
#include <gtest/gtest.h>

#include "tests/machine/memory/MemoryFixture.h"

namespace {

class CartridgeRom : public MemoryTest {
protected:
    void SetUp() override {
        MemoryTest::SetUp();
        // Machine bytes 0x10 .. 0x17 at ROM offsets 0 .. 7, and a word in the
        // second page; page 2 stays absent.
        SetRomWord(0, 0x10111213);
        SetRomWord(4, 0x14151617);
        // Offset 0x100FFC is 0xFFC within page 1, as each page covers 0x100000 bytes.
        SetRomWord(0x100FFC, 0x80818283);
    }
};

TEST_F(CartridgeRom, PagesAreAllocatedOnceAndOnlyInsideTheSixtyFourMegabytes) {
    // 0x3FFFFFF is the last byte of page 63, but the result points to the start of the page, which
    // is why 0x3F00000 gives the same pointer below.
    uint8_t* page = mem.RomPageForWriting(0x3FFFFFF);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(mem.RomPages[63], page);
    EXPECT_EQ(page[0xFFFFF], 0) << "a new page is zero-filled";
    EXPECT_EQ(mem.RomPageForWriting(0x3F00000), page);
    EXPECT_EQ(mem.RomPageForWriting(0x4000000), nullptr);
    EXPECT_EQ(mem.RomPageForWriting(0xFFFFFFFF), nullptr);
    mem.FreeRomPages();
    // Freeing has to clear the table as well, since a null entry is what marks a page as absent.
    for (uint8_t* p : mem.RomPages) {
        EXPECT_EQ(p, nullptr);
    }
}

TEST_F(CartridgeRom, RomPointerRefusesOffsetsBeyondTheRomSize) {
    ASSERT_NE(mem.RomPointer(0), nullptr);
    // The word 0x10111213 is stored as 13 12 11 10.
    EXPECT_EQ(mem.RomPointer(3)[0], 0x10);  // storage order: machine byte 0 at 3
    EXPECT_EQ(mem.RomPointer(0x100FFC), mem.RomPages[1] + 0xFFC);

    // An absent page reads as zero all the way to its end.
    const uint8_t* absent = mem.RomPointer(0x200000);
    ASSERT_NE(absent, nullptr);
    // 1025 strides of 0x3FF make 0xFFFFF, so the samples include the first and the very last byte
    // of the page.
    for (uint32_t i = 0; i < kRomPageBytes; i += 0x3FF) {
        ASSERT_EQ(absent[i], 0) << i;
    }
    EXPECT_EQ(mem.RomPointer(0x3FFFFFF)[0], 0);

    EXPECT_EQ(mem.RomPointer(0x4000000), nullptr);
    EXPECT_EQ(mem.RomPointer(0xFFFFFFFF), nullptr);
    // Page 1 does exist here, yet offset 0x100000 is refused: the ROM size decides, not the
    // presence of a page.
    mem.RomSpaceSize = 0x100000;
    EXPECT_NE(mem.RomPointer(0xFFFFF), nullptr);
    EXPECT_EQ(mem.RomPointer(0x100000), nullptr);
    // A ROM size beyond the page table still never indexes past it.
    mem.RomSpaceSize = 0xFFFFFFFF;
    EXPECT_EQ(mem.RomPointer(0x4000000), nullptr);
    EXPECT_EQ(mem.RomPointer(0x5FFFFFF), nullptr);
}

TEST_F(CartridgeRom, MachineOrderBytesAndWords) {
    EXPECT_EQ(mem.RomByte(0), 0x10);
    EXPECT_EQ(mem.RomByte(7), 0x17);
    EXPECT_EQ(mem.RomWord(4), 0x14151617u);
    EXPECT_EQ(mem.RomWord(6), 0x14151617u) << "the containing word";
    EXPECT_EQ(mem.RomWord(0x100FFC), 0x80818283u);
    EXPECT_EQ(mem.RomWord(0x200000), 0u);
    // Beyond the end these helpers return zero, unlike ReadRomWord, which gives the address
    // pattern.
    EXPECT_EQ(mem.RomWord(0x4000000), 0u);
    EXPECT_EQ(mem.RomByte(0xFFFFFFFF), 0);
}

TEST_F(CartridgeRom, WordReads) {
    struct Case {
        uint32_t romSpaceSize;
        uint32_t address;
        // False does not mean value was left alone: beyond the ROM size the low half of the
        // address is returned twice, so 0x15FFFFFC gives 0xFFFCFFFC.
        bool done;
        uint32_t value;
    };
    const Case cases[] = {
        {kRomSpaceMax, 0x10000004, true, 0x14151617},
        {kRomSpaceMax, 0x10100FFC, true, 0x80818283},
        {kRomSpaceMax, 0x10200000, true, 0},           // absent page below the ROM size
        {kRomSpaceMax, 0x13FFFFFC, true, 0},
        {kRomSpaceMax, 0x14000000, false, 0x00000000},  // beyond: the address pattern
        {kRomSpaceMax, 0x15FFFFFC, false, 0xFFFCFFFC},
        {0x100000, 0x100FFFFC, true, 0},
        {0x100000, 0x10100FFC, false, 0x0FFC0FFC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        mem.RomSpaceSize = c.romSpaceSize;
        // Starting from a value no case expects shows that the read writes its result even when
        // that result is 0.
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(mem.ReadRomWord(c.address, value), c.done);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(CartridgeRom, AStoreIsReadBackOnceByTheNextWordRead) {
    EXPECT_TRUE(mem.WriteRomWord(0x10000000, 0xCAFEBABE));
    EXPECT_EQ(mem.RomWord(0), 0x10111213u) << "nothing is written into the pages";
    uint32_t value = 0;
    uint32_t byte = 0x55;
    // The refused byte read must not use up the stored word either; the word read below still
    // receives it.
    EXPECT_FALSE(mem.ReadDeviceByte(0x10000002, byte, true)) << "byte reads fail while the latch is set";
    EXPECT_EQ(byte, 0x55u);
    // Anywhere in ROM space, even beyond the ROM size.
    EXPECT_TRUE(mem.ReadRomWord(0x15FFFFFC, value));
    EXPECT_EQ(value, 0xCAFEBABEu);
    // The first word read emptied the latch, so this one sees the page contents again.
    EXPECT_TRUE(mem.ReadRomWord(0x10000000, value));
    EXPECT_EQ(value, 0x10111213u);

    mem.RomSpaceSize = 0x100000;
    // 0x10100000 is the first address past a ROM of 0x100000 bytes.
    EXPECT_FALSE(mem.WriteRomWord(0x10100000, 1)) << "beyond the ROM size nothing is latched";
    EXPECT_EQ(mem.RomWritePending, 0u);
    EXPECT_TRUE(mem.ReadRomWord(0x10000004, value));
    EXPECT_EQ(value, 0x14151617u);
}

// The bus returns the byte six addresses on when bit 1 of the address is clear.
TEST_F(CartridgeRom, ByteReadsThroughTheUncachedSegment) {
    // Offset 0 therefore reads byte 6 (0x16) and offset 1 byte 7 (0x17), while 2 and 3 read their
    // own bytes.
    const struct {
        uint32_t address;
        uint8_t value;
    } cases[] = {{0xB0000000, 0x16}, {0xB0000001, 0x17}, {0xB0000002, 0x12}, {0xB0000003, 0x13}};
    for (const auto& c : cases) {
        uint8_t value = 0;
        EXPECT_TRUE(mem.LoadByte(c.address, value));
        EXPECT_EQ(value, c.value) << std::hex << c.address;
    }
    uint8_t value = 0xEE;
    EXPECT_TRUE(mem.LoadByte(0xB5FFFFFC, value)) << "the accessor succeeds whatever the device says";
    EXPECT_EQ(value, 0);
}

TEST_F(CartridgeRom, DeviceByteReadsExtendAndRefuseOtherAddresses) {
    uint32_t value = 0;
    // The last argument selects zero extension; with false, 0x82 is sign-extended to 0xFFFFFF82.
    EXPECT_TRUE(mem.ReadDeviceByte(0x10100FFE, value, false));  // machine byte 0x100FFE = 0x82
    EXPECT_EQ(value, 0xFFFFFF82u);
    EXPECT_TRUE(mem.ReadDeviceByte(0x10100FFE, value, true));
    EXPECT_EQ(value, 0x82u);
    EXPECT_TRUE(mem.ReadDeviceByte(0x10100FF8, value, true));  // bit 1 clear: byte 0x100FFE
    EXPECT_EQ(value, 0x82u);

    // The first two lie just outside the range 0x10000000 to 0x15FFFFFF. Refused addresses leave
    // value untouched.
    for (uint32_t address : {0x0FFFFFFFu, 0x16000000u, 0x04300000u, 0x00001000u}) {
        value = 0x55;
        EXPECT_FALSE(mem.ReadDeviceByte(address, value, true)) << std::hex << address;
        EXPECT_EQ(value, 0x55u);
    }
    mem.RomSpaceSize = 0x100000;
    value = 0x55;
    // Offset 0xFFFFC is inside the ROM, but with bit 1 clear it moves six on to 0x100002, which is
    // not. Here the failed read does set value to 0.
    EXPECT_FALSE(mem.ReadDeviceByte(0x100FFFFC, value, true)) << "adjusted past the ROM size";
    EXPECT_EQ(value, 0u);
}

// Word accesses beyond RDRAM reach the ROM through the device routines.
TEST_F(CartridgeRom, WordAccessesThroughTheDeviceRoutines) {
    uint32_t word = 0;
    // 0xB0000004 is the uncached view of physical 0x10000004.
    ASSERT_TRUE(mem.LoadWord(0xB0000004, word));
    EXPECT_EQ(word, 0x14151617u);
    uint64_t dword = 0;
    // The word at the lower address becomes the upper half.
    ASSERT_TRUE(mem.LoadDouble(0xB0000000, dword));
    EXPECT_EQ(dword, 0x1011121314151617ull);

    ASSERT_TRUE(mem.StoreWord(0xB0000000, 0x600DF00D));
    // The stored word comes back from a different address than it was written to, and only once:
    // the repeated load gets the ROM's own word.
    ASSERT_TRUE(mem.LoadWord(0xB0100FFC, word));
    EXPECT_EQ(word, 0x600DF00Du);
    ASSERT_TRUE(mem.LoadWord(0xB0100FFC, word));
    EXPECT_EQ(word, 0x80818283u);

    // The word load passes the failure on, where LoadByte reports success, and still delivers the
    // address pattern.
    EXPECT_FALSE(mem.LoadWord(0xB5FFFFFC, word));
    EXPECT_EQ(word, 0xFFFCFFFCu);
}

}  // namespace
