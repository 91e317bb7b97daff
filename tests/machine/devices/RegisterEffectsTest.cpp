/*
 * Checks what accesses to the memory-mapped device registers do to the machine: the values stored,
 * interrupt lines raised or dropped, RSP tasks started and timers armed. The tests put register
 * banks into a starting state directly, make device accesses and compare the banks afterwards.
 * Pending lines sit in MI_INTR_REG, but IP2 in the fake Cause follows them only when interrupts
 * are checked, so tests that expect IP2 to fall call CheckInterrupts first to raise it. The
 * parameterized tests send their writes through WriteThrough, which picks a word write or a
 * compiled-code helper; the others use the machine's own reads and writes or its game memory.
 */
#include <gtest/gtest.h>

#include "player/Audio.h"
#include "tests/machine/devices/DeviceMachine.h"

namespace {

// Physical addresses, which is what the machine's Read and Write take here. A game reaches the
// same registers with segment bits added, for example 0xA430000C for 0x0430000C.
constexpr uint32_t MI_MODE = 0x04300000;
constexpr uint32_t MI_INTR_MASK = 0x0430000C;
constexpr uint32_t SP_STATUS = 0x04040010;
constexpr uint32_t DPC_STATUS = 0x0410000C;
constexpr uint32_t VI_CURRENT = 0x04400010;
constexpr uint32_t AI_LEN = 0x04500004;
constexpr uint32_t AI_STATUS = 0x0450000C;
constexpr uint32_t AI_DACRATE = 0x04500010;
constexpr uint32_t PI_STATUS = 0x04600010;
constexpr uint32_t SI_STATUS = 0x04800018;

// Compiled code reaches the same effects through helpers that take the value
// in RegModValue; every effect is checked through both entries.
enum class Entry { WordWrite, CompiledHelper };

// The helpers take no arguments, so RegModValue has to be loaded before the call. Only three
// registers have a helper here; another address fails the test on the CompiledHelper entry. The
// ASSERT and FAIL macros return from this function alone, so the calling test still runs on to its
// own checks after a failure.
void WriteThrough(DeviceMachine& m, Entry entry, uint32_t address, uint32_t value) {
    if (entry == Entry::WordWrite) {
        ASSERT_TRUE(m.Write(address, value));
        return;
    }
    m.cpu.RegModValue = value;
    switch (address) {
    case MI_MODE: m.cpu.ChangeMiModeReg(); break;
    case MI_INTR_MASK: m.cpu.ChangeMiIntrMask(); break;
    case SP_STATUS: m.cpu.ChangeSpStatus(); break;
    default: FAIL() << "no helper for " << std::hex << address;
    }
}

// A TEST_P on this fixture runs once per Entry value, and GetParam tells it which path to use. A
// register added to these tests also needs a case in WriteThrough.
class BothEntries : public ::testing::TestWithParam<Entry> {};
INSTANTIATE_TEST_SUITE_P(Devices, BothEntries, ::testing::Values(Entry::WordWrite, Entry::CompiledHelper));

TEST_P(BothEntries, MiInterruptMaskTakesClearSetPairs) {
    struct Case {
        uint32_t before, value, after;
    };
    // Write bits come in pairs: bit 2n clears mask bit n and bit 2n+1 sets it. 0x15 has bits 0, 2
    // and 4, so it clears mask bits 0 to 2 and 0x3F becomes 0x38. 0xA80 has bits 7, 9 and 11, so
    // it sets mask bits 3 to 5. A pair with neither bit written keeps its mask bit, as the last
    // row shows.
    const Case cases[] = {
        {0x3F, 0x15, 0x38},   // clear SP, SI, AI
        {0x00, 0x2A, 0x07},   // set SP, SI, AI
        {0x00, 0xA80, 0x38},  // set VI, PI, DP
        {0x3F, 0x540, 0x07},  // clear VI, PI, DP
        {0x00, 0x003, 0x01},  // clear and set together: set wins
        {0x3F, 0xFFF, 0x3F},
        {0x15, 0x000, 0x15},
    };
    for (const Case& c : cases) {
        DeviceMachine m;
        m.cpu.MiRegs[MI_INTR_MASK_REG] = c.before;
        // SP and SI are the two lowest lines, so IP2 is expected exactly when the new mask has a
        // bit of 0x3. A mask of 0x38 leaves both lines pending without raising IP2.
        m.cpu.MiRegs[MI_INTR_REG] = MI_INTR_SP | MI_INTR_SI;
        WriteThrough(m, GetParam(), MI_INTR_MASK, c.value);
        EXPECT_EQ(m.cpu.MiRegs[MI_INTR_MASK_REG], c.after) << std::hex << c.before << " " << c.value;
        // The new mask reaches Cause only with the next interrupt check.
        EXPECT_EQ(m.cpu.CP0[FAKE_CAUSE_REGISTER] & CAUSE_IP2, 0u);
        // Run by hand because neither entry does it for the mask register. Without this call the
        // next expectation would still see the old Cause.
        m.cpu.CheckInterrupts();
        EXPECT_EQ((m.cpu.CP0[FAKE_CAUSE_REGISTER] & CAUSE_IP2) != 0, (c.after & 0x3) != 0);
    }
}

TEST_P(BothEntries, MiModeKeepsLengthAndPairedBits) {
    struct Case {
        uint32_t before, value, after;
    };
    // The low seven bits are a plain field that each write replaces, while bits 7, 8 and 9 change
    // only through their clear and set bits: 0x80 and 0x100, 0x200 and 0x400, 0x1000 and 0x2000.
    // So writing 0 over 0x3FF drops 0x7F and leaves 0x380. The rows that touch a mode bit write a
    // length of 0, so the result holds the mode bit alone.
    const Case cases[] = {
        {0x000, 0x07F, 0x07F},  // init length
        {0x07F, 0x005, 0x005},
        {0x3FF, 0x000, 0x380},  // the length is replaced, the mode bits stay
        {0x000, 0x100, 0x080},  // set init mode
        {0x080, 0x080, 0x000},
        {0x000, 0x180, 0x080},  // clear and set: set wins
        {0x000, 0x400, 0x100},  // set ebus test mode
        {0x100, 0x200, 0x000},
        {0x000, 0x2000, 0x200}, // set RDRAM register mode
        {0x200, 0x1000, 0x000},
    };
    for (const Case& c : cases) {
        DeviceMachine m;
        m.cpu.MiRegs[MI_MODE_REG] = c.before;
        WriteThrough(m, GetParam(), MI_MODE, c.value);
        EXPECT_EQ(m.cpu.MiRegs[MI_MODE_REG], c.after) << std::hex << c.before << " " << c.value;
    }
}

TEST_P(BothEntries, MiModeClearsTheDpInterrupt) {
    DeviceMachine m;
    m.cpu.MiRegs[MI_INTR_MASK_REG] = MI_INTR_DP;
    // VI is pending too but not enabled in the mask. It must survive the write, yet it cannot hold
    // IP2 up once DP is gone.
    m.cpu.MiRegs[MI_INTR_REG] = MI_INTR_DP | MI_INTR_VI;
    m.cpu.CheckInterrupts();
    // Proves that IP2 was up before the write; otherwise a later value of 0 would say nothing
    // about the write.
    ASSERT_NE(m.cpu.CP0[FAKE_CAUSE_REGISTER] & CAUSE_IP2, 0u);
    WriteThrough(m, GetParam(), MI_MODE, 0x800);
    EXPECT_EQ(m.cpu.MiRegs[MI_INTR_REG], MI_INTR_VI);
    // Only the word write checks interrupts again; compiled code does later.
    const bool checked = GetParam() == Entry::WordWrite;
    // The helper has already removed DP from the pending lines, but Cause keeps the old IP2 until
    // the next check, so the two entries differ here and only here in this test.
    EXPECT_EQ(m.cpu.CP0[FAKE_CAUSE_REGISTER] & CAUSE_IP2, checked ? 0u : CAUSE_IP2);
}

// A set value of 0 means that no write bit can set the status bit, so the test leaves out the
// steps that would need one.
struct BitPairCase {
    uint32_t clear, set, bit;
};
// Bits of SP_STATUS_REG and the write bits that clear and set them.
constexpr BitPairCase kSpStatusPairs[] = {
    {0x1, 0x2, 0x1},           // halt
    {0x4, 0, 0x2},             // broke (no set bit)
    {0x20, 0x40, 0x20},        // single step
    {0x80, 0x100, 0x40},       // interrupt on break
    {0x200, 0x400, 0x80},      {0x800, 0x1000, 0x100},     {0x2000, 0x4000, 0x200},
    {0x8000, 0x10000, 0x400},  {0x20000, 0x40000, 0x800},  {0x80000, 0x100000, 0x1000},
    {0x200000, 0x400000, 0x2000}, {0x800000, 0x1000000, 0x4000},
};

TEST_P(BothEntries, SpStatusTakesClearSetPairs) {
    // One machine can serve all pairs because the status is reloaded before each step and no step
    // may raise an interrupt.
    DeviceMachine m;
    for (const BitPairCase& pair : kSpStatusPairs) {
        // A halted or broken RSP does not start, so only the pair acts.
        const uint32_t keepStopped = pair.bit == SP_STATUS_HALT ? SP_STATUS_BROKE : SP_STATUS_HALT;
        struct Step {
            uint32_t before, value, after;
        };
        // For the halt pair this starts from 0x3, halted and broken, writes 0x1 and expects 0x2:
        // halt is gone, but broke still keeps the RSP from starting.
        std::vector<Step> steps = {{keepStopped | pair.bit, pair.clear, keepStopped}};
        if (pair.set != 0) {
            steps.push_back({keepStopped, pair.set, keepStopped | pair.bit});
            // With both bits written the status bit must end up set, whether it was clear before,
            // as here, or already set, as in the next step.
            steps.push_back({keepStopped, pair.set | pair.clear, keepStopped | pair.bit});
            steps.push_back({keepStopped | pair.bit, pair.set | pair.clear, keepStopped | pair.bit});
        }
        for (const Step& step : steps) {
            m.cpu.SpRegs[SP_STATUS_REG] = step.before;
            WriteThrough(m, GetParam(), SP_STATUS, step.value);
            EXPECT_EQ(m.cpu.SpRegs[SP_STATUS_REG], step.after) << std::hex << step.before << " " << step.value;
            // A task that runs raises at least the DP line, so an empty interrupt register shows
            // that the write started nothing.
            EXPECT_EQ(m.cpu.MiRegs[MI_INTR_REG], 0u) << "no task ran";
        }
    }
}

TEST_P(BothEntries, ClearingHaltRunsTheTask) {
    struct Case {
        uint32_t before, value;
        bool runs;
        uint32_t interrupts;
    };
    // A task runs only if the status after the write has neither halt nor broke. Writing 0x1 to a
    // halted and broken RSP leaves broke in place and starts nothing; 0x5 clears both and starts
    // the task. The SP line is added only when the interrupt-on-break bit, 0x40, is already set in
    // the status.
    const Case cases[] = {
        {SP_STATUS_HALT, 0x1, true, MI_INTR_DP},
        {SP_STATUS_HALT | 0x40, 0x1, true, MI_INTR_DP | MI_INTR_SP},  // interrupt on break
        {SP_STATUS_HALT, 0x3, false, 0},                              // halt set again
        {SP_STATUS_HALT | SP_STATUS_BROKE, 0x1, false, 0},
        {SP_STATUS_HALT | SP_STATUS_BROKE, 0x5, true, MI_INTR_DP},
    };
    for (const Case& c : cases) {
        DeviceMachine m;
        m.cpu.SpRegs[SP_STATUS_REG] = c.before;
        // Serves as a second witness: running the task takes the freeze bit away, while a write
        // that starts nothing must leave it at 0x2.
        m.cpu.DpcRegs[DPC_STATUS_REG] = 0x2;  // frozen
        WriteThrough(m, GetParam(), SP_STATUS, c.value);
        EXPECT_EQ(m.cpu.MiRegs[MI_INTR_REG], c.interrupts) << std::hex << c.before << " " << c.value;
        if (c.runs) {
            // The task ends halted and broken with "task done" signalled.
            EXPECT_EQ(m.cpu.SpRegs[SP_STATUS_REG] & 0x203u, 0x203u);
            EXPECT_EQ(m.cpu.DpcRegs[DPC_STATUS_REG], 0u);
        } else {
            EXPECT_EQ(m.cpu.SpRegs[SP_STATUS_REG] & 0x200u, 0u);
            EXPECT_EQ(m.cpu.DpcRegs[DPC_STATUS_REG], 0x2u);
        }
    }
}

TEST_P(BothEntries, SpStatusClearsTheSpInterrupt) {
    DeviceMachine m;
    // Keeps the RSP halted, so that the write reaches the interrupt bits without also running a
    // task, which would raise lines of its own.
    m.cpu.SpRegs[SP_STATUS_REG] = SP_STATUS_HALT;
    m.cpu.MiRegs[MI_INTR_MASK_REG] = MI_INTR_SP;
    m.cpu.MiRegs[MI_INTR_REG] = MI_INTR_SP;
    m.cpu.CheckInterrupts();
    // 0x8 clears the SP interrupt. Both entries must also drop IP2 at once, with no later
    // CheckInterrupts, unlike the MI_MODE helper, which leaves it standing.
    WriteThrough(m, GetParam(), SP_STATUS, 0x8 | 0x10);  // the set-interrupt bit does nothing
    EXPECT_EQ(m.cpu.MiRegs[MI_INTR_REG], 0u);
    EXPECT_EQ(m.cpu.CP0[FAKE_CAUSE_REGISTER] & CAUSE_IP2, 0u);
    EXPECT_EQ(m.cpu.SpRegs[SP_STATUS_REG], SP_STATUS_HALT);
}

// Uses the word write alone, since WriteThrough has no helper for this register. The write bits
// pair up as 0x1 and 0x2 for status bit 0, 0x4 and 0x8 for freeze, 0x10 and 0x20 for flush. Taking
// freeze away starts the task only if the RSP is not halted at that moment, which the DP line then
// shows.
TEST(DeviceRegisters, DpcStatusPairsAndTheRspStart) {
    struct Case {
        uint32_t before, value, after;
        uint32_t spStatus;
        bool runs;
    };
    const Case cases[] = {
        {0x0, 0x02, 0x1, SP_STATUS_HALT, false},  // XBUS DMEM DMA
        {0x1, 0x01, 0x0, SP_STATUS_HALT, false},
        {0x0, 0x08, 0x2, SP_STATUS_HALT, false},  // freeze
        {0x2, 0x04, 0x0, SP_STATUS_HALT, false},  // unfreeze a halted RSP: nothing runs
        {0x0, 0x20, 0x4, SP_STATUS_HALT, false},  // flush
        {0x4, 0x10, 0x0, SP_STATUS_HALT, false},
        {0x0, 0x03, 0x1, SP_STATUS_HALT, false},  // set wins
        {0x2, 0x04, 0x0, 0, true},                // unfreeze a running RSP: the task runs
        {0x2, 0x08, 0x2, 0, false},
    };
    for (const Case& c : cases) {
        DeviceMachine m;
        m.cpu.DpcRegs[DPC_STATUS_REG] = c.before;
        // Stored straight into the bank, because a write to the status register with halt cleared
        // could start the task before the DPC write under test.
        m.cpu.SpRegs[SP_STATUS_REG] = c.spStatus;
        ASSERT_TRUE(m.Write(DPC_STATUS, c.value));
        EXPECT_EQ(m.cpu.DpcRegs[DPC_STATUS_REG], c.after) << std::hex << c.before << " " << c.value;
        EXPECT_EQ(m.cpu.MiRegs[MI_INTR_REG], c.runs ? MI_INTR_DP : 0u) << std::hex << c.value;
    }
}

TEST(DeviceRegisters, ViCurrentLineFollowsTheTimer) {
    struct Case {
        int32_t timer;
        uint32_t field, line;
    };
    // The lines fit a timer divided by 1500 whose lowest bit is then replaced by the field. 3001
    // gives 2, which reads as 3 in field 1 and 2 in field 0; 2999 gives 1, which reads as 0 in
    // field 0. A negative timer reads as 0 even in field 1. The largest timer gives 1431655, and
    // field 0 makes it 1431654.
    const Case cases[] = {
        {3001, 1, 3}, {3001, 0, 2}, {2999, 0, 0}, {1499, 1, 1},
        {4500, 0, 2}, {6000, 0, 4}, {-1, 1, 0},   {0, 0, 0},
        {0x7FFFFFFF, 0, 1431654},
    };
    DeviceMachine m;
    for (const Case& c : cases) {
        m.cpu.EventTimers.Timer = c.timer;
        m.cpu.ViField = c.field;
        EXPECT_EQ(m.Read(0x04400010), c.line) << c.timer << " " << c.field;
    }
}

TEST(DeviceRegisters, ViCurrentWriteClearsThePendingViInterrupt) {
    DeviceMachine m;
    m.cpu.MiRegs[MI_INTR_MASK_REG] = MI_INTR_VI;
    // PI stays pending but is not enabled, so IP2 must fall although a line is still up. The value
    // written does not have to name a line; here it is 0.
    m.cpu.MiRegs[MI_INTR_REG] = MI_INTR_VI | MI_INTR_PI;
    m.cpu.CheckInterrupts();
    ASSERT_TRUE(m.Write(VI_CURRENT, 0));
    EXPECT_EQ(m.cpu.MiRegs[MI_INTR_REG], MI_INTR_PI);
    EXPECT_EQ(m.cpu.CP0[FAKE_CAUSE_REGISTER] & CAUSE_IP2, 0u);
}

TEST(DeviceRegisters, StatusWritesAcknowledgeTheirInterrupt) {
    struct Case {
        uint32_t address, value, line, remaining;
    };
    // The written value matters for PI, where 0x2 acknowledges and 0x1 does not. The SI, AI and VI
    // rows are acknowledged by a write of 0.
    const Case cases[] = {
        {PI_STATUS, 0x2, MI_INTR_PI, 0},
        {PI_STATUS, 0x1, MI_INTR_PI, MI_INTR_PI},  // a controller reset leaves it
        {SI_STATUS, 0x0, MI_INTR_SI, 0},
        {AI_STATUS, 0x0, MI_INTR_AI, 0},
        {VI_CURRENT, 0x0, MI_INTR_VI, 0},
    };
    for (const Case& c : cases) {
        DeviceMachine m;
        m.cpu.MiRegs[MI_INTR_MASK_REG] = 0x3F;
        m.cpu.MiRegs[MI_INTR_REG] = c.line;
        // The AI line is also kept in AudioIntrReg, so the AI row seeds both places and expects
        // both to be cleared by the one write.
        m.cpu.AudioIntrReg = c.line & MI_INTR_AI;
        // Nonzero starting values make side effects visible: the SI write must bring its status to
        // 0, and PI_STATUS_REG must still read 0x3 after all rows, those that write to PI_STATUS
        // included.
        m.cpu.SiRegs[SI_STATUS_REG] = 0x1000;
        m.cpu.PiRegs[PI_STATUS_REG] = 0x3;
        m.cpu.CheckInterrupts();
        ASSERT_TRUE(m.Write(c.address, c.value));
        EXPECT_EQ(m.cpu.MiRegs[MI_INTR_REG], c.remaining) << std::hex << c.address;
        // No CheckInterrupts follows the write, so the write itself has to bring IP2 into line
        // with what is still pending.
        EXPECT_EQ((m.cpu.CP0[FAKE_CAUSE_REGISTER] & CAUSE_IP2) != 0, c.remaining != 0) << std::hex << c.address;
        if (c.address == SI_STATUS) {
            EXPECT_EQ(m.cpu.SiRegs[SI_STATUS_REG], 0u);
        }
        if (c.address == AI_STATUS) {
            EXPECT_EQ(m.cpu.AudioIntrReg, 0u);
        }
        EXPECT_EQ(m.cpu.PiRegs[PI_STATUS_REG], 0x3u) << "PI_STATUS_REG stores nothing";
    }
}

TEST(DeviceRegisters, WritesStoreTheirMaskedValue) {
    struct Case {
        uint32_t address, value;
        // A pointer to a CPU member that is itself a pointer to a register bank. It lets one table
        // name registers in different banks, with index choosing the word inside the bank.
        uint32_t* CPU::*regs;
        uint32_t index, stored;
    };
    // Rows with all bits written show the width kept: SP_PC_REG keeps 0xFFC, a word-aligned offset
    // within 4 KB, VI_ORIGIN_REG keeps 24 bits and AI_CONTROL_REG one. The PI domain registers
    // keep a byte, so 0x1234 is stored as 0x34. DPC_START appears twice because one write must
    // reach both the start and the current register.
    const Case cases[] = {
        {0x03F00000, 0x12345678, &CPU::RdramRegs, RDRAM_CONFIG_REG, 0x12345678},
        {0x03F00024, 0x9ABCDEF0, &CPU::RdramRegs, RDRAM_DEVICE_MANUF_REG, 0x9ABCDEF0},
        {0x04040000, 0xFFFFFFFF, &CPU::SpRegs, SP_MEM_ADDR_REG, 0xFFFFFFFF},
        {0x04040004, 0x00123456, &CPU::SpRegs, SP_DRAM_ADDR_REG, 0x00123456},
        {0x0404001C, 0x00000005, &CPU::SpRegs, SP_SEMAPHORE_REG, 0},
        {0x04080000, 0xFFFFFFFF, &CPU::SpRegs, SP_PC_REG, 0xFFC},
        {0x04100000, 0x00ABCDE0, &CPU::DpcRegs, DPC_START_REG, 0x00ABCDE0},
        {0x04100000, 0x00ABCDE0, &CPU::DpcRegs, DPC_CURRENT_REG, 0x00ABCDE0},
        {0x04100004, 0x00123450, &CPU::DpcRegs, DPC_END_REG, 0x00123450},
        {0x04400000, 0x0000305E, &CPU::ViRegs, VI_STATUS_REG, 0x305E},
        {0x04400004, 0xFFFFFFFF, &CPU::ViRegs, VI_ORIGIN_REG, 0xFFFFFF},
        {0x0440000C, 0x00000002, &CPU::ViRegs, VI_INTR_REG, 2},
        {0x04400018, 0x0000020D, &CPU::ViRegs, VI_V_SYNC_REG, 0x20D},
        {0x04400034, 0x00000400, &CPU::ViRegs, VI_Y_SCALE_REG, 0x400},
        {0x04500000, 0x80123458, &CPU::AiRegs, AI_DRAM_ADDR_REG, 0x80123458},
        {0x04500008, 0x000000FF, &CPU::AiRegs, AI_CONTROL_REG, 1},
        {0x04500014, 0x0000000F, &CPU::AiRegs, AI_BITRATE_REG, 0xF},
        {0x04600000, 0x00200000, &CPU::PiRegs, PI_DRAM_ADDR_REG, 0x00200000},
        {0x04600004, 0x10001000, &CPU::PiRegs, PI_CART_ADDR_REG, 0x10001000},
        {0x04600014, 0x00001234, &CPU::PiRegs, PI_DOMAIN1_REG, 0x34},
        {0x04600020, 0xFFFFFFFF, &CPU::PiRegs, PI_BSD_DOM1_RLS_REG, 0xFF},
        {0x04700010, 0x00063634, &CPU::RiRegs, RI_REFRESH_REG, 0x63634},
        {0x0470001C, 0x00000001, &CPU::RiRegs, RI_WERROR_REG, 1},
        {0x04800000, 0x00012340, &CPU::SiRegs, SI_DRAM_ADDR_REG, 0x12340},
    };
    DeviceMachine m;
    for (const Case& c : cases) {
        EXPECT_TRUE(m.Write(c.address, c.value)) << std::hex << c.address;
        // The parentheses are needed: indexing binds tighter than the member pointer operator, so
        // without them the index would apply to c.regs.
        EXPECT_EQ((m.cpu.*c.regs)[c.index], c.stored) << std::hex << c.address;
    }
}

TEST(DeviceRegisters, UnservedWritesFailAndIgnoredOnesSucceed) {
    struct Case {
        uint32_t address;
        bool served;
    };
    // The flag is only the expected return value. Served or not, these addresses must leave the
    // register file as it was, so a write that is accepted here is one that is ignored.
    const Case cases[] = {
        {0x03F04004, true},  {0x03F08004, true},  {0x03F80004, true},  {0x03F80008, true},
        {0x03F8000C, true},  {0x03F80014, true},  {0x00500000, true},  {0x007FFFFC, true},
        {0x03F80010, false}, {0x04040014, false}, {0x04040018, false}, {0x04100008, false},
        {0x04300004, false}, {0x04300008, false}, {0x04200000, false}, {0x04600024, false},
        {0x04800008, false}, {0x05000000, false}, {0x08000000, false}, {0x1FC00000, false},
        {0x20000000, false},
    };
    DeviceMachine m;
    for (const Case& c : cases) {
        // Taken again for each row, so that a change is reported at the address that caused it.
        const ::RegisterFile before = m.cpu.RegisterFile;
        EXPECT_EQ(m.Write(c.address, 0xFFFFFFFF), c.served) << std::hex << c.address;
        EXPECT_EQ(std::memcmp(&before, &m.cpu.RegisterFile, sizeof(before)), 0) << std::hex << c.address;
    }
}

TEST(DeviceRegisters, RdramWordsBeyondTheBlockAreDropped) {
    for (const uint32_t rdram : {kRdram4MB, kRdram8MB}) {
        DeviceMachine m;
        ASSERT_TRUE(m.mem.SetRdramSize(rdram));
        // The addresses straddle both sizes: 0x3FFFFC is the last word of 4 MB and 0x7FFFFC the
        // last of 8 MB. With 4 MB the upper two writes succeed but have no word to read back,
        // hence the size test below; with 8 MB all four must read back.
        for (const uint32_t address : {0x100u, 0x3FFFFCu, 0x400000u, 0x7FFFFCu}) {
            EXPECT_TRUE(m.Write(address, 0xCAFEF00D)) << std::hex << address;
            if (address < rdram) {
                EXPECT_EQ(m.RdramWord(address), 0xCAFEF00Du) << std::hex << address;
            }
        }
    }
}

TEST(DeviceRegisters, GameAccessesReachTheRegistersThroughBothSegments) {
    DeviceMachine m;
    ASSERT_TRUE(m.mem.StoreWord(0xA430000C, 0x2A));       // MI mask, uncached
    EXPECT_EQ(m.cpu.MiRegs[MI_INTR_MASK_REG], 0x7u);
    // 0x10 clears mask bit 2, so the 0x7 left by the uncached store becomes 0x3. That shows both
    // segments reach the same register.
    ASSERT_TRUE(m.mem.StoreWord(0x8430000C, 0x10));       // cached
    EXPECT_EQ(m.cpu.MiRegs[MI_INTR_MASK_REG], 0x3u);
    m.cpu.EventTimers.Timer = 3001;
    m.cpu.ViField = 1;
    uint32_t line = 0;
    ASSERT_TRUE(m.mem.LoadWord(0xA4400010, line));
    EXPECT_EQ(line, 3u);
    ASSERT_TRUE(m.mem.StoreWord(0xBFC007C0, 0x01040100));  // PIF RAM
    ASSERT_TRUE(m.mem.StoreWord(0xBFC007FC, 0));
    // Byte 1 was stored as 0x04 and is now 0x84, so the PIF block was processed and not merely
    // kept as plain memory.
    EXPECT_EQ(m.cpu.PifRam[1], 0x84);
    uint32_t status = 0;
    ASSERT_TRUE(m.mem.LoadWord(0xA4040010, status));      // SP registers: plain direct window
    EXPECT_EQ(status, SP_STATUS_HALT);
}

TEST(DeviceRegisters, SpMemoryWordsReachDmemAndImem) {
    DeviceMachine m;
    // The last word of DMEM and, in the next write, the first word of IMEM, so an error at the
    // boundary between the two would show.
    ASSERT_TRUE(m.Write(0x04000FFC, 0x11223344));
    ASSERT_TRUE(m.Write(0x04001000, 0x55667788));
    EXPECT_EQ(m.SpWord(0xFFC), 0x11223344u);
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(m.mem.IMEM), 0x55667788u);
}

TEST(DeviceRegisters, SecondAudioBufferSetsFifoFullOnlyWhenTheTrackAsksForIt) {
    struct Case {
        int enableFifoFull;
        int writes;
        uint32_t status;
    };
    // Bit 30 is expected after any buffer and bit 31 only after a second one with enableFifoFull
    // set. A second write without the flag leaves the status at 0x40000000.
    const Case cases[] = {{0, 1, 0x40000000}, {0, 2, 0x40000000}, {1, 1, 0x40000000}, {1, 2, 0xC0000000}};
    for (const Case& c : cases) {
        DeviceMachine m;
        m.player.enableFifoFull = c.enableFifoFull;
        // The rate comes before the length because the time a buffer lasts depends on it.
        ASSERT_TRUE(m.Write(AI_DACRATE, 1103));
        for (int i = 0; i < c.writes; ++i) {
            ASSERT_TRUE(m.Write(AI_LEN, 0x1000));
        }
        EXPECT_EQ(m.cpu.AiRegs[AI_STATUS_REG], c.status) << c.enableFifoFull << " " << c.writes;
        EXPECT_EQ(m.Read(AI_LEN), 0x1000u);
        // The audio timer runs for the buffer just written.
        EXPECT_EQ(m.cpu.EventTimers.TimerArmed[AudioTimer], 1u);
        // The due time is kept relative to the running Timer, so only their sum is a fixed number.
        // It is the same for one write and for two, so the second buffer restarts the time instead
        // of adding to it.
        EXPECT_EQ(WrapAdd(m.cpu.EventTimers.TimerDue[AudioTimer], m.cpu.EventTimers.Timer), 1099336);
    }
}

TEST(DeviceRegisters, AudioLengthReadsZeroOncePlayed) {
    DeviceMachine m;
    m.cpu.AiRegs[AI_LEN_REG] = 0x800;
    m.cpu.AiRegs[AI_STATUS_REG] = AI_STATUS_BUSY;
    EXPECT_EQ(m.Read(AI_LEN), 0x800u);
    m.cpu.AiRegs[AI_STATUS_REG] = 0;
    // Reading has a side effect: once the busy bit is gone, the read returns 0 and also zeroes the
    // stored length, which is why the register is checked after it.
    EXPECT_EQ(m.Read(AI_LEN), 0u);
    EXPECT_EQ(m.cpu.AiRegs[AI_LEN_REG], 0u);
}

TEST(DeviceRegisters, DacRateWriteSetsTheSampleRate) {
    DeviceMachine m;
    ASSERT_TRUE(m.Write(AI_DACRATE, 0x3E7));
    EXPECT_EQ(m.cpu.AiRegs[AI_DACRATE_REG], 0x3E7u);
    // The sample rate is the video clock divided by the register value plus one. 0x3E7 is 999, so
    // the NTSC clock of 48681812 Hz divided by 1000 gives 48681 with the fraction cut off.
    EXPECT_EQ(m.cpu.audio->sampleRate, 48681);
}

}  // namespace
