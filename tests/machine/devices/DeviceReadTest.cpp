/*
 * Checks what 32-bit device accesses return, and how the first accesses to the save space decide
 * which kind of save memory a cartridge has. Reads go through ReadDeviceWord, whose result tells
 * whether the address is served and which still fills in a value when it isn't. The save tests
 * start from an undecided kind of 0: a CPU access turns it into 4, a fitting DMA into 3, and later
 * accesses keep it. ErrorCapture collects the messages, so the tests also see that repeated
 * accesses report once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/machine/devices/DeviceMachine.h"

namespace {

TEST(DeviceReads, ServedRegistersAnswerTheirValue) {
    struct Case {
        uint32_t address;
        uint32_t* CPU::*regs;
        uint32_t index;
    };
    const Case cases[] = {
        {0x03F00000, &CPU::RdramRegs, RDRAM_CONFIG_REG},   {0x03F00024, &CPU::RdramRegs, RDRAM_DEVICE_MANUF_REG},
        {0x04040010, &CPU::SpRegs, SP_STATUS_REG},         {0x04040014, &CPU::SpRegs, SP_DMA_FULL_REG},
        {0x04040018, &CPU::SpRegs, SP_DMA_BUSY_REG},       {0x04080000, &CPU::SpRegs, SP_PC_REG},
        {0x0410000C, &CPU::DpcRegs, DPC_STATUS_REG},       {0x0410001C, &CPU::DpcRegs, DPC_TMEM_REG},
        {0x04300000, &CPU::MiRegs, MI_MODE_REG},           {0x04300004, &CPU::MiRegs, MI_VERSION_REG},
        {0x0430000C, &CPU::MiRegs, MI_INTR_MASK_REG},      {0x04400000, &CPU::ViRegs, VI_STATUS_REG},
        {0x04400034, &CPU::ViRegs, VI_Y_SCALE_REG},        {0x0450000C, &CPU::AiRegs, AI_STATUS_REG},
        {0x04600010, &CPU::PiRegs, PI_STATUS_REG},         {0x04600030, &CPU::PiRegs, PI_BSD_DOM2_RLS_REG},
        {0x04700000, &CPU::RiRegs, RI_MODE_REG},           {0x0470001C, &CPU::RiRegs, RI_WERROR_REG},
        {0x04800018, &CPU::SiRegs, SI_STATUS_REG},
    };
    DeviceMachine m;
    for (const Case& c : cases) {
        // The low address bits make the values distinct within a device: 0x04040010 gets
        // 0xC0DE0010 and 0x04040014 gets 0xC0DE0014, so a read that picks the neighbouring
        // register fails.
        const uint32_t value = 0xC0DE0000 | (c.address & 0xFFFF);
        (m.cpu.*c.regs)[c.index] = value;
        EXPECT_EQ(m.Read(c.address), value) << std::hex << c.address;
    }
}

TEST(DeviceReads, UnservedReadsFailWithTheirPattern) {
    struct Case {
        uint32_t address, value;
    };
    // Refused registers of a known device give 0. Elsewhere the low half of the address fills both
    // halves of the word, as 0x05001234 gives 0x12341234.
    const Case cases[] = {
        {0x04040000, 0},            // SP_MEM_ADDR_REG is not readable
        {0x0404001C, 0},            // nor the semaphore
        {0x04000010, 0},            // nor SP memory
        {0x04100000, 0},
        {0x04300010, 0},
        {0x04500000, 0},
        {0x04600000, 0},
        {0x04800000, 0},
        {0x03F80004, 0},
        {0x04200004, 0x00040004},   // outside every served device
        {0x05001234, 0x12341234},
        {0x1FC007C0, 0x07C007C0},   // PIF RAM is reached through SI DMA only
        {0x7FFFFFFC, 0xFFFCFFFC},
    };
    DeviceMachine m;
    for (const Case& c : cases) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_FALSE(m.mem.ReadDeviceWord(c.address, value)) << std::hex << c.address;
        EXPECT_EQ(value, c.value) << std::hex << c.address;
    }
}

TEST(DeviceReads, WithoutAMachineOnlyTheCartridgeAnswers) {
    // No CPU is attached, so there are no register arrays to serve 0x04300000. ROM reads and
    // writes to SP memory need only what Memory itself owns.
    Memory mem(false);
    mem.RomSpaceSize = kRomSpaceMax;
    uint32_t value = 1;
    EXPECT_FALSE(mem.ReadDeviceWord(0x04300000, value));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(mem.ReadDeviceWord(0x10000000, value));
    EXPECT_FALSE(mem.WriteDeviceWord(0x04300000, 0));
    EXPECT_TRUE(mem.WriteDeviceWord(0x04000000, 0x12345678));
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(mem.DMEM), 0x12345678u);
}

TEST(DeviceReads, RomWritesLatchForOneRead) {
    DeviceMachine m;
    m.SetRomWord(0x100, 0x11111111);
    ASSERT_TRUE(m.Write(0x10000000, 0xABCDEF01));
    // The latch isn't tied to an address: the word written at 0x10000000 answers the next read at
    // 0x10000100. The second read shows that the ROM word was left alone.
    EXPECT_EQ(m.Read(0x10000100), 0xABCDEF01u);
    EXPECT_EQ(m.Read(0x10000100), 0x11111111u);
}

TEST(SaveMemory, CpuAccessMeansFlashAndReportsOnce) {
    DeviceMachine m;
    ErrorCapture shown;
    for (int i = 0; i < 3; ++i) {
        uint32_t value = 0xFFFFFFFF;
        EXPECT_TRUE(m.mem.ReadDeviceWord(0x08000000, value));
        EXPECT_EQ(value, 0u);
        EXPECT_TRUE(m.Write(0x08010000, 0xD2000000));
    }
    EXPECT_EQ(m.cpu.SaveMemoryKind, 4u);
    EXPECT_EQ(shown.Messages(), (std::vector<std::string>{"ReadFromFlashStatus", "WriteToFlashCommand"}));
}

TEST(SaveMemory, DmaIntoSaveSpaceMeansSram) {
    DeviceMachine m;
    ErrorCapture shown;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(m.Write(0x04600000, 0x1000));
        ASSERT_TRUE(m.Write(0x04600004, 0x08000000 + i * 0x8000));
        // Writing the length starts the transfer, so both addresses must be set before it. The
        // register holds the length minus one: 0x7FFF moves 0x8000 bytes.
        ASSERT_TRUE(m.Write(0x04600008, 0x7FFF));
    }
    EXPECT_EQ(m.cpu.SaveMemoryKind, 3u);
    EXPECT_EQ(shown.Messages(), (std::vector<std::string>{"DMA to SRAM"}));

    // SRAM is not readable by the CPU, and the kind never changes again.
    uint32_t value = 0;
    EXPECT_FALSE(m.mem.ReadDeviceWord(0x08000004, value));
    EXPECT_EQ(value, 0x00040004u);
    // The write is accepted but has no effect on the kind, and it adds no flash message.
    EXPECT_TRUE(m.Write(0x08010000, 0));
    EXPECT_EQ(m.cpu.SaveMemoryKind, 3u);
    EXPECT_EQ(shown.Messages().size(), 1u);
}

TEST(SaveMemory, KindIsDecidedOnlyByAccessesThatFit) {
    struct Case {
        uint32_t dram, cart, lengthReg, kind;
    };
    // A length register of 0x7F means 0x80 bytes. In the third case 0x80 means 0x81 bytes with
    // only 0x80 left before the end of RDRAM.
    const Case cases[] = {
        {0x1000, 0x08010000, 0x7F, 3},
        {0x1000, 0x08010004, 0x7F, 0},             // beyond the save window
        {kRdram4MB - 0x80, 0x08000000, 0x80, 0},   // RDRAM range does not fit
        {0x1000, 0x08000000, 0xFFFFFFFF, 0},       // a length that would wrap
    };
    for (const Case& c : cases) {
        DeviceMachine m;
        ErrorCapture shown;
        ASSERT_TRUE(m.Write(0x04600000, c.dram));
        ASSERT_TRUE(m.Write(0x04600004, c.cart));
        ASSERT_TRUE(m.Write(0x04600008, c.lengthReg));
        EXPECT_EQ(m.cpu.SaveMemoryKind, c.kind) << std::hex << c.cart << " " << c.lengthReg;
    }
}

TEST(SaveMemory, FlashCartridgeReportsDmaToFlash) {
    DeviceMachine m;
    ErrorCapture shown;
    uint32_t value;
    // Only the side effect matters here: the read settles the kind as flash, so the DMA below
    // reports itself instead of choosing SRAM.
    m.mem.ReadDeviceWord(0x08000000, value);
    ASSERT_TRUE(m.Write(0x04600004, 0x08000000));
    ASSERT_TRUE(m.Write(0x04600008, 0x7F));
    EXPECT_EQ(m.cpu.SaveMemoryKind, 4u);
    EXPECT_EQ(shown.Messages(), (std::vector<std::string>{"ReadFromFlashStatus", "DMA to FlashRam"}));
}

}  // namespace
