/*
 * Drives PI and SP DMA through their memory-mapped registers and checks the bytes moved, the
 * limits at the ends of memory and the completion state. A test fills the source, writes the two
 * addresses and then a length register, and looks at the target straight afterwards, because the
 * copy is done within that last write. The two engines treat a bad range differently: PI drops a
 * transfer that doesn't fit RDRAM yet still raises its interrupt, while SP clamps at the end of
 * RDRAM but drops a transfer that leaves its half of SP memory, with the busy flags still set.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/machine/devices/DeviceMachine.h"

namespace {

constexpr uint32_t SP_MEM_ADDR = 0x04040000;
constexpr uint32_t SP_DRAM_ADDR = 0x04040004;
// Read and write are meant from the side of RDRAM, here and for PI: a read length takes data out
// of RDRAM, a write length puts data into it.
constexpr uint32_t SP_RD_LEN = 0x04040008;
constexpr uint32_t SP_WR_LEN = 0x0404000C;
constexpr uint32_t PI_DRAM_ADDR = 0x04600000;
constexpr uint32_t PI_CART_ADDR = 0x04600004;
constexpr uint32_t PI_RD_LEN = 0x04600008;
constexpr uint32_t PI_WR_LEN = 0x0460000C;

// Gives the ROM byte at address a the value a & 0xFF, so the word at offset 4 is 0x04050607. The
// offset must be a multiple of 4 to keep a word within one ROM page.
void FillRom(DeviceMachine& m, uint32_t offset, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 4) {
        // Machine bytes offset + i .. + 3 read (offset + i) & 0xFF upward.
        const uint32_t b = (offset + i) & 0xFF;
        m.SetRomWord(offset + i, (b << 24) | (((b + 1) & 0xFF) << 16) | (((b + 2) & 0xFF) << 8) | ((b + 3) & 0xFF));
    }
}

// The order is fixed, since the length write starts the copy; lengthValue is the byte count minus
// one. A failed ASSERT leaves only this helper, not the calling test.
void StartPiDma(DeviceMachine& m, uint32_t dram, uint32_t cart, uint32_t lengthReg, uint32_t lengthValue) {
    ASSERT_TRUE(m.Write(PI_DRAM_ADDR, dram));
    ASSERT_TRUE(m.Write(PI_CART_ADDR, cart));
    ASSERT_TRUE(m.Write(lengthReg, lengthValue));
}

TEST(PiDma, CartridgeBytesArriveInMachineOrder) {
    DeviceMachine m;
    m.SetRomWord(0, 0x11223344);
    m.SetRomWord(4, 0x55667788);
    StartPiDma(m, 0x400, 0x10000000, PI_WR_LEN, 7);
    uint32_t word = 0;
    ASSERT_TRUE(m.mem.LoadWord(0x80000400, word));
    EXPECT_EQ(word, 0x11223344u);
    ASSERT_TRUE(m.mem.LoadWord(0x80000404, word));
    EXPECT_EQ(word, 0x55667788u);
    EXPECT_EQ(m.RdramWord(0x408), 0u);
    // The address register keeps the value written to it and isn't advanced by the transfer.
    EXPECT_EQ(m.cpu.PiRegs[PI_CART_ADDR_REG], 0x10000000u);
}

TEST(PiDma, UnalignedCopiesShiftBytesNotWords) {
    struct Case {
        uint32_t dram, cartOffset, length;
    };
    // RDRAM holds host-order words, so machine byte 0x401 sits at host index 0x402 and a plain
    // memcpy would misplace it. The last case runs from 0xFFFFD to 0x100007 and crosses from ROM
    // page 0 into page 1.
    const Case cases[] = {{0x401, 0, 7}, {0x400, 1, 8}, {0x403, 6, 9}, {0x1000, 0xFFFFD, 11}};
    for (const Case& c : cases) {
        DeviceMachine m;
        FillRom(m, 0, 0x200000);
        StartPiDma(m, c.dram, 0x10000000 + c.cartOffset, PI_WR_LEN, c.length - 1);
        for (uint32_t i = 0; i < c.length; ++i) {
            EXPECT_EQ(m.RdramByte(c.dram + i), (c.cartOffset + i) & 0xFF) << std::hex << c.dram << " " << i;
        }
        EXPECT_EQ(m.RdramByte(c.dram - 1), 0);
        EXPECT_EQ(m.RdramByte(c.dram + c.length), 0);
    }
}

TEST(PiDma, AbsentPagesAndTheEndOfRomReadAsZero) {
    DeviceMachine m;
    m.SetRomWord(0x3FFFFC, 0xAABBCCDD);  // last word of page 3; page 4 absent
    // Nonzero filler makes the zeros below meaningful: the copy has to write them, not skip the
    // absent part.
    std::memset(m.mem.N64MEM, 0xEE, 0x20);
    StartPiDma(m, 0, 0x103FFFFC, PI_WR_LEN, 7);
    EXPECT_EQ(m.RdramWord(0), 0xAABBCCDDu);
    EXPECT_EQ(m.RdramWord(4), 0u);

    // The bus window reaches past the 64 pages.
    std::memset(m.mem.N64MEM, 0xEE, 0x20);
    StartPiDma(m, 0, 0x13FFFFFC, PI_WR_LEN, 7);
    EXPECT_EQ(m.RdramWord(0), 0u);
    EXPECT_EQ(m.RdramWord(4), 0u);
}

TEST(PiDma, RdramRangeIsCheckedWithoutWrapping) {
    struct Case {
        uint32_t dram, lengthReg;
        bool copies;
    };
    const uint32_t end = kRdram4MB;
    const Case cases[] = {
        {end - 8, 7, true},           // ends exactly at the end of RDRAM
        {end - 8, 8, false},          // one byte too long
        {0, 0xFFFFFFFF, false},       // length 2^32 must not wrap to 0
        {0xFFFFFFF8, 0x0F, false},    // address plus length wraps in 32 bits
        {end, 0, false},
    };
    for (const Case& c : cases) {
        DeviceMachine m;
        FillRom(m, 0, 0x100);
        StartPiDma(m, c.dram, 0x10000010, PI_WR_LEN, c.lengthReg);
        if (c.copies) {
            EXPECT_EQ(m.RdramByte(c.dram), 0x10);
            EXPECT_EQ(m.RdramByte(c.dram + 7), 0x17);
        } else {
            // Address 0 would change if the range wrapped, as 0xFFFFFFF8 + 0x10 becomes 8. The two
            // addresses near the end would show a copy cut short instead of dropped.
            for (const uint32_t address : {0u, end - 8, end - 1}) {
                EXPECT_EQ(m.RdramByte(address), 0) << std::hex << c.dram << " " << address;
            }
        }
        // Every PI DMA completes with its interrupt.
        EXPECT_EQ(m.cpu.PiRegs[PI_STATUS_REG], 0u);
        EXPECT_EQ(m.cpu.MiRegs[MI_INTR_REG], MI_INTR_PI);
    }
}

TEST(PiDma, EveryTransferCompletesWithItsInterrupt) {
    struct Case {
        uint32_t lengthReg, cart;
    };
    const Case cases[] = {
        {PI_WR_LEN, 0x10000000},  // cartridge ROM
        {PI_WR_LEN, 0x05000000},  // cartridge domain without storage
        {PI_WR_LEN, 0x08000000},  // save space: nothing to read, but not left busy
        {PI_RD_LEN, 0x10000000},  // nothing to write to
        {PI_RD_LEN, 0x08000000},
    };
    for (const Case& c : cases) {
        DeviceMachine m;
        ErrorCapture shown;
        // Without the mask bit the interrupt would stay in MI_INTR_REG and not reach CAUSE_IP2.
        m.cpu.MiRegs[MI_INTR_MASK_REG] = MI_INTR_PI;
        m.cpu.PiRegs[PI_STATUS_REG] = 0x1;
        std::memset(m.mem.N64MEM, 0x5A, 0x10);
        StartPiDma(m, 0, c.cart, c.lengthReg, 0xF);
        EXPECT_EQ(m.cpu.PiRegs[PI_STATUS_REG], 0u) << std::hex << c.cart;
        EXPECT_EQ(m.cpu.MiRegs[MI_INTR_REG], MI_INTR_PI);
        EXPECT_NE(m.cpu.CP0[FAKE_CAUSE_REGISTER] & CAUSE_IP2, 0u);
        if (c.cart != 0x10000000 || c.lengthReg == PI_RD_LEN) {
            EXPECT_EQ(m.RdramWord(0), 0x5A5A5A5Au) << std::hex << c.cart;
        }
    }
}

TEST(SpDma, CopiesStorageBetweenRdramAndSpMemory) {
    DeviceMachine m;
    for (uint32_t i = 0; i < 0x100; i += 4) {
        m.RdramWord(0x2000 + i) = 0xA0000000 | i;
    }
    // Bit 12 picks IMEM, which follows DMEM directly, so SpWord reaches it with the same 0x1010.
    ASSERT_TRUE(m.Write(SP_MEM_ADDR, 0x1010));  // IMEM + 0x10
    ASSERT_TRUE(m.Write(SP_DRAM_ADDR, 0x80002000));  // the segment bits are dropped
    m.cpu.SpRegs[SP_STATUS_REG] |= 0x4;
    m.cpu.SpRegs[SP_DMA_BUSY_REG] = 1;
    ASSERT_TRUE(m.Write(SP_RD_LEN, 0xFF));
    EXPECT_EQ(m.cpu.SpRegs[SP_DRAM_ADDR_REG], 0x2000u);
    for (uint32_t i = 0; i < 0x100; i += 4) {
        EXPECT_EQ(m.SpWord(0x1010 + i), 0xA0000000 | i);
    }
    EXPECT_EQ(m.SpWord(0x1110), 0u);
    EXPECT_EQ(m.cpu.SpRegs[SP_STATUS_REG] & 0x4, 0u);
    EXPECT_EQ(m.cpu.SpRegs[SP_DMA_BUSY_REG], 0u);

    // SP_MEM_ADDR isn't written again: the copy back starts at 0x1010 once more, so the first
    // transfer hasn't advanced it.
    ASSERT_TRUE(m.Write(SP_DRAM_ADDR, 0x3000));
    ASSERT_TRUE(m.Write(SP_WR_LEN, 0x7));
    EXPECT_EQ(m.RdramWord(0x3000), 0xA0000000u);
    EXPECT_EQ(m.RdramWord(0x3004), 0xA0000004u);
    EXPECT_EQ(m.RdramWord(0x3008), 0u);
}

TEST(SpDma, TransfersStayInsideTheirHalfAndInsideRdram) {
    struct Case {
        uint32_t spAddress, dramAddress, lengthReg;
        uint32_t copied;   // bytes that arrive
        bool completes;    // busy flags cleared
    };
    const uint32_t end = kRdram4MB;
    const Case cases[] = {
        {0x000, 0x0, 0xFFF, 0x1000, true},            // a whole half
        {0x001, 0x0, 0xFFF, 0, false},                // one byte past the half: dropped
        {0xFF0, 0x0, 0x0F, 0x10, true},
        {0xFF0, 0x0, 0x10, 0, false},
        {0x000, 0x0, 0xFFFFFFFF, 0, false},           // length 2^32 must not wrap to 0
        {0x000, end - 8, 0xFF, 8, true},              // clamped at the end of RDRAM
        {0x000, end, 0xFF, 0, true},
    };
    for (const bool toSp : {true, false}) {
        for (const Case& c : cases) {
            DeviceMachine m;
            // The source is filled with 0x77 and the target is still zero, so the run of 0x77 at
            // the target is the number of bytes that arrived.
            std::memset(toSp ? m.mem.N64MEM : m.mem.DMEM, 0x77, toSp ? m.mem.RdramBytes : kSpMemoryBytes);
            m.cpu.SpRegs[SP_STATUS_REG] = SP_STATUS_HALT | 0x4;
            m.cpu.SpRegs[SP_DMA_BUSY_REG] = 1;
            ASSERT_TRUE(m.Write(SP_MEM_ADDR, c.spAddress));
            ASSERT_TRUE(m.Write(SP_DRAM_ADDR, c.dramAddress));
            ASSERT_TRUE(m.Write(toSp ? SP_RD_LEN : SP_WR_LEN, c.lengthReg));
            const uint8_t* target = toSp ? m.mem.DMEM + c.spAddress : m.mem.N64MEM + c.dramAddress;
            const uint32_t room = toSp ? kSpMemoryBytes - c.spAddress : m.mem.RdramBytes - c.dramAddress;
            uint32_t arrived = 0;
            // The room test comes first because for a target at the end of RDRAM the room is 0 and
            // target[0] lies outside it.
            while (arrived < room && target[arrived] == 0x77) {
                ++arrived;
            }
            EXPECT_EQ(arrived, c.copied) << toSp << " " << std::hex << c.spAddress << " " << c.dramAddress;
            if (arrived < room) {
                EXPECT_EQ(target[arrived], 0) << "nothing beyond the transfer";
            }
            EXPECT_EQ(m.cpu.SpRegs[SP_DMA_BUSY_REG], c.completes ? 0u : 1u);
            EXPECT_EQ(m.cpu.SpRegs[SP_STATUS_REG], c.completes ? SP_STATUS_HALT : SP_STATUS_HALT | 0x4);
        }
    }
}

TEST(SpDma, ReadFromBeyondRdramOnlyClearsBusy) {
    DeviceMachine m;
    m.cpu.SpRegs[SP_DMA_BUSY_REG] = 1;
    m.cpu.SpRegs[SP_STATUS_REG] = SP_STATUS_HALT | 0x4;
    // Past the end, not at it: RdramBytes minus this address would wrap to 0xFFFFFFF8, which a
    // clamp could mistake for plenty of room.
    ASSERT_TRUE(m.Write(SP_DRAM_ADDR, kRdram4MB + 8));
    ASSERT_TRUE(m.Write(SP_RD_LEN, 0xF));
    EXPECT_EQ(m.cpu.SpRegs[SP_DMA_BUSY_REG], 0u);
    EXPECT_EQ(m.cpu.SpRegs[SP_STATUS_REG], SP_STATUS_HALT);
    EXPECT_EQ(m.SpWord(0), 0u);
}

}  // namespace
