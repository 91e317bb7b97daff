#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/machine/devices/DeviceMachine.h"

namespace {

constexpr uint32_t SI_DRAM_ADDR = 0x04800000;
constexpr uint32_t SI_PIF_ADDR_RD64B = 0x04800004;
constexpr uint32_t SI_PIF_ADDR_WR64B = 0x04800010;
constexpr uint32_t SI_STATUS = 0x04800018;

struct PifCase {
    const char* what;
    std::vector<uint8_t> block;   // leading bytes; the rest are 0xFE
    std::vector<uint8_t> answer;  // the same bytes after the PIF ran
};

const PifCase kPifCases[] = {
    {"controller 0 has no device", {0x01, 0x04, 0x01, 0, 0, 0, 0}, {0x01, 0x84, 0x01, 0, 0, 0, 0}},
    {"channel 4 is not a controller", {0, 0, 0, 0, 0x01, 0x04, 0x01}, {0, 0, 0, 0, 0x01, 0x04, 0x01}},
    {"channel 3 is", {0, 0, 0, 0x01, 0x03, 0x00}, {0, 0, 0, 0x01, 0x83, 0x00}},
    {"padding bytes are skipped", {0xFF, 0xB4, 0xB8, 0x56, 0x01, 0x04}, {0xFF, 0xB4, 0xB8, 0x56, 0x01, 0x84}},
    {"each command moves to the next channel",
     {0x01, 0x04, 0x01, 0, 0, 0, 0, 0x01, 0x04, 0x01, 0, 0, 0, 0},
     {0x01, 0x84, 0x01, 0, 0, 0, 0, 0x01, 0x84, 0x01, 0, 0, 0, 0}},
    {"0xFE ends the block", {0xFE, 0x01, 0x04}, {0xFE, 0x01, 0x04}},
    {"an unknown byte ends the block", {0x41, 0x01, 0x04}, {0x41, 0x01, 0x04}},
    {"seven empty channels end the block", {0, 0, 0, 0, 0, 0, 0, 0x01, 0x04}, {0, 0, 0, 0, 0, 0, 0, 0x01, 0x04}},
};

TEST(Pif, EveryControllerAnswersNoDevice) {
    for (const PifCase& c : kPifCases) {
        DeviceMachine m;
        std::memset(m.cpu.PifRam, 0xFE, PIF_RAM_BYTES);
        std::memcpy(m.cpu.PifRam, c.block.data(), c.block.size());
        m.cpu.PifRam[63] = 0x01;
        m.cpu.PifRamWrite();
        EXPECT_EQ(std::vector<uint8_t>(m.cpu.PifRam, m.cpu.PifRam + c.answer.size()), c.answer) << c.what;
        EXPECT_EQ(m.cpu.PifRam[63], 0) << c.what;
    }
}

TEST(Pif, ACommandOnTheLastByteStaysInsideTheBlock) {
    for (const uint8_t last : {0x01, 0x3F}) {
        DeviceMachine m;
        // Padding up to a command on byte 63, whose receive count would be
        // the first byte after the PIF RAM.
        std::memset(m.cpu.PifRam, 0xFF, PIF_RAM_BYTES);
        m.cpu.PifRam[63] = last;
        m.cpu.RegisterFile.Final = 0x01020304;
        m.cpu.PifRamWrite();
        EXPECT_EQ(m.cpu.RegisterFile.Final, 0x01020304u);
        EXPECT_EQ(m.cpu.PifRam[63], 0);
    }
}

TEST(Pif, LongCommandsSkipPastTheEnd) {
    DeviceMachine m;
    std::memset(m.cpu.PifRam, 0xFF, PIF_RAM_BYTES);
    m.cpu.PifRam[60] = 0x3F;  // sends 63 bytes: the block ends inside it
    m.cpu.PifRam[61] = 0x3F;
    m.cpu.RegisterFile.Final = 0;
    m.cpu.PifRamWrite();
    EXPECT_EQ(m.cpu.PifRam[61], 0xBF);
    EXPECT_EQ(m.cpu.RegisterFile.Final, 0u);
}

TEST(Pif, CpuStoresGoInMachineOrderAndTheLastWordRunsThePif) {
    DeviceMachine m;
    ASSERT_TRUE(m.Write(0x1FC007C0, 0x01040100));
    EXPECT_EQ(m.cpu.PifRam[0], 0x01);
    EXPECT_EQ(m.cpu.PifRam[1], 0x04);  // not yet answered
    EXPECT_EQ(m.cpu.PifRam[2], 0x01);
    ASSERT_TRUE(m.Write(0x1FC007FC, 0xFE0000AA));
    EXPECT_EQ(m.cpu.PifRam[1], 0x84);
    EXPECT_EQ(m.cpu.PifRam[60], 0xFE);
    EXPECT_EQ(m.cpu.PifRam[63], 0);
    // An unaligned store lands on its word.
    ASSERT_TRUE(m.Write(0x1FC007C7, 0xA1A2A3A4));
    EXPECT_EQ(std::vector<uint8_t>(m.cpu.PifRam + 4, m.cpu.PifRam + 8), (std::vector<uint8_t>{0xA1, 0xA2, 0xA3, 0xA4}));
}

TEST(SiDma, RoundTripThroughThePif) {
    DeviceMachine m;
    m.cpu.MiRegs[MI_INTR_MASK_REG] = MI_INTR_SI;
    const uint32_t block = 0x1000;
    const uint8_t command[] = {0xFF, 0x01, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0xFE};
    for (uint32_t i = 0; i < 64; ++i) {
        m.RdramByte(block + i) = i < sizeof(command) ? command[i] : 0xFE;
    }
    ASSERT_TRUE(m.Write(SI_DRAM_ADDR, block + 5));  // rounded down to 8 bytes
    ASSERT_TRUE(m.Write(SI_PIF_ADDR_WR64B, 0x1FC007C0));
    EXPECT_EQ(m.cpu.SiRegs[SI_DRAM_ADDR_REG], block);
    EXPECT_EQ(m.cpu.PifRam[2], 0x84);
    EXPECT_EQ(m.cpu.SiRegs[SI_STATUS_REG], 0x1000u);
    EXPECT_EQ(m.cpu.MiRegs[MI_INTR_REG], MI_INTR_SI);
    EXPECT_NE(m.cpu.CP0[FAKE_CAUSE_REGISTER] & CAUSE_IP2, 0u);

    ASSERT_TRUE(m.Write(SI_STATUS, 0));
    ASSERT_TRUE(m.Write(SI_DRAM_ADDR, 0x2000));
    ASSERT_TRUE(m.Write(SI_PIF_ADDR_RD64B, 0x1FC007C0));
    EXPECT_EQ(m.RdramWord(0x2000), 0xFF018401u);
    EXPECT_EQ(m.RdramByte(0x2000 + 63), 0);
    EXPECT_EQ(m.cpu.MiRegs[MI_INTR_REG], MI_INTR_SI);
}

TEST(SiDma, OnlyBytesInsideRdramMove) {
    struct Case {
        uint32_t address;
        uint32_t firstInside;  // index of the first PIF byte with an RDRAM home
        uint32_t count;        // bytes that have one
        bool interrupts;
    };
    const uint32_t end = kRdram4MB;
    const Case cases[] = {
        {0x100, 0, 64, true},
        {end - 24, 0, 24, true},
        {end, 0, 0, true},
        {end + 8, 0, 0, false},            // beyond RDRAM: nothing happens at all
        {0xFFFFFFE8, 24, 40, true},        // negative: the bytes from address 0 on
        {0x80000000, 0, 0, true},          // the most negative address
    };
    for (const Case& c : cases) {
        // PIF RAM to RDRAM.
        DeviceMachine m;
        for (uint32_t i = 0; i < 64; ++i) {
            m.cpu.PifRam[i] = static_cast<uint8_t>(0x80 + i);
        }
        m.cpu.PifRam[0] = 0xFE;  // so that the PIF answers nothing
        ASSERT_TRUE(m.Write(SI_DRAM_ADDR, c.address));
        ASSERT_TRUE(m.Write(SI_PIF_ADDR_RD64B, 0x1FC007C0));
        for (uint32_t i = c.firstInside; i < c.firstInside + c.count; ++i) {
            EXPECT_EQ(m.RdramByte(c.address + i), m.cpu.PifRam[i]) << std::hex << c.address << " " << i;
        }
        EXPECT_EQ(m.cpu.MiRegs[MI_INTR_REG], c.interrupts ? MI_INTR_SI : 0u) << std::hex << c.address;

        // RDRAM to PIF RAM: bytes without an RDRAM home read as 0. The
        // RDRAM bytes end the command block, so the PIF changes none.
        DeviceMachine w;
        std::memset(w.mem.N64MEM, 0xFE, w.mem.RdramBytes);
        w.cpu.PifRam[1] = 0x99;
        ASSERT_TRUE(w.Write(SI_DRAM_ADDR, c.address));
        ASSERT_TRUE(w.Write(SI_PIF_ADDR_WR64B, 0x1FC007C0));
        if (!c.interrupts) {
            EXPECT_EQ(w.cpu.PifRam[1], 0x99) << "untouched";
            continue;
        }
        for (uint32_t i = 1; i < 63; ++i) {
            const bool inside = i >= c.firstInside && i < c.firstInside + c.count;
            EXPECT_EQ(w.cpu.PifRam[i], inside ? 0xFE : 0) << std::hex << c.address << " " << i;
        }
    }
}

}  // namespace
