/*
 * Builds save state images, loads them into a CPU test machine and compares the machine with what
 * the image held. The fixture owns both the machine and the image bytes: a test fills a
 * SaveStateBuilder, passes it to Load and then inspects cpu or m.mem directly. Registers and
 * memory are copied out of the image, while interrupt lines, TLB maps and armed timers are derived
 * by the load and checked as such. Refused images run on a fresh machine per case, so its power-on
 * values can be compared.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/machine/CpuTestMachine.h"

namespace {

// Copies with memcpy, so block + offset needs no alignment. The result is in host order, which is
// how DMEM and IMEM hold their words: machine bytes DE AD BE EF given to the state come back as
// 0xDEADBEEF.
uint32_t HostWord(const uint8_t* block, uint32_t offset) {
    uint32_t value;
    std::memcpy(&value, block + offset, sizeof(value));
    return value;
}

// A recognisable value for word i of register group g; it has no AI bit, so
// the interrupt check after the load keeps MI_INTR_REG as it is.
uint32_t GroupPattern(unsigned group, unsigned i) { return ((group + 1) << 24) | (i << 8) | 0x11; }

// Pairs a device of the builder with the register array it is loaded into. The array is reached
// through a function because the table is static while the CPU is made anew for each test.
struct GroupCase {
    Device device;
    uint32_t* (*array)(CPU&);
    unsigned words;
};

const GroupCase kGroups[] = {
    {Device::Rdram, [](CPU& c) { return c.RdramRegs; }, RDRAM_REG_COUNT},
    {Device::Sp, [](CPU& c) { return c.SpRegs; }, SP_REG_COUNT},
    {Device::Dpc, [](CPU& c) { return c.DpcRegs; }, DPC_REG_COUNT},
    {Device::Mi, [](CPU& c) { return c.MiRegs; }, MI_REG_COUNT},
    {Device::Vi, [](CPU& c) { return c.ViRegs; }, VI_REG_COUNT},
    {Device::Ai, [](CPU& c) { return c.AiRegs; }, AI_REG_COUNT},
    {Device::Pi, [](CPU& c) { return c.PiRegs; }, PI_REG_COUNT},
    {Device::Ri, [](CPU& c) { return c.RiRegs; }, RI_REG_COUNT},
    {Device::Si, [](CPU& c) { return c.SiRegs; }, SI_REG_COUNT},
};

class SaveStateLoadTest : public ::testing::Test {
protected:
    // Declaration order matters: errors exists before the machine is built and outlives it, and
    // cpu binds to a member of m, which must be constructed first.
    ErrorCapture errors;
    CpuTestMachine m;
    CPU& cpu = m.cpu;

    bool Load(const SaveStateBuilder& state) {
        image = StateImage(state);
        return cpu.LoadSaveState(image.data());
    }
    Bytes image;
};

TEST_F(SaveStateLoadTest, EveryRegisterGroupLandsInItsPlace) {
    SaveStateBuilder state;
    state.SetPC(0x80246000).SetHI(0x1122334455667788ull).SetLO(0x99AABBCCDDEEFF00ull);
    for (unsigned i = 0; i < 32; ++i) {
        state.SetGPR(i, 0x0100000000000000ull * i + i);
        state.SetFPR(i, 0x3FF0000000000000ull + i);
        state.SetFpcr(i, 0xF000 + i);
    }
    state.SetCop0(STATUS_REGISTER, STATUS_FR | STATUS_CU1);
    state.SetCop0(COUNT_REGISTER, 0x10000).SetCop0(COMPARE_REGISTER, 0x20000).SetCop0(EPC_REGISTER, 0x80001111);
    for (unsigned g = 0; g < std::size(kGroups); ++g) {
        for (unsigned i = 0; i < kGroups[g].words; ++i) {
            state.SetReg(kGroups[g].device, i, GroupPattern(g, i));
        }
    }
    state.SetPifRam(0, {0xFF, 0x01, 0x04, 0x01}).SetPifRam(63, {0x5A});
    // A stale line that the load has to drop. CAUSE_IP2 appears instead because the MI interrupt
    // and mask patterns share the bits 0x04000011, so their AND isn't zero.
    cpu.CP0[FAKE_CAUSE_REGISTER] = CAUSE_IP7;

    ASSERT_TRUE(Load(state));
    EXPECT_EQ(cpu.PROGRAM_COUNTER, 0x80246000u);
    EXPECT_EQ(cpu.HI.UDW, 0x1122334455667788ull);
    EXPECT_EQ(cpu.LO.UDW, 0x99AABBCCDDEEFF00ull);
    for (unsigned i = 0; i < 32; ++i) {
        EXPECT_EQ(cpu.GPR[i].UDW, 0x0100000000000000ull * i + i) << i;
        EXPECT_EQ(cpu.FPR[i].UDW, 0x3FF0000000000000ull + i) << i;
        EXPECT_EQ(cpu.FPCR[i], 0xF000u + i) << i;
    }
    EXPECT_EQ(cpu.CP0[STATUS_REGISTER], STATUS_FR | STATUS_CU1);
    EXPECT_EQ(cpu.CP0[COUNT_REGISTER], 0x10000u);
    EXPECT_EQ(cpu.CP0[EPC_REGISTER], 0x80001111u);
    for (unsigned g = 0; g < std::size(kGroups); ++g) {
        const uint32_t* regs = kGroups[g].array(cpu);
        for (unsigned i = 0; i < kGroups[g].words; ++i) {
            // The load sets AI_STATUS_REG itself, so the pattern stored for it doesn't survive.
            const bool status = kGroups[g].device == Device::Ai && i == AI_STATUS_REG;
            EXPECT_EQ(regs[i], status ? 0u : GroupPattern(g, i)) << "group " << g << " word " << i;
        }
    }
    EXPECT_EQ(cpu.PifRam[0], 0xFF);
    EXPECT_EQ(cpu.PifRam[3], 0x01);
    EXPECT_EQ(cpu.PifRam[63], 0x5A);
    // The lines are recomputed from the loaded registers, not kept.
    EXPECT_EQ(cpu.CP0[FAKE_CAUSE_REGISTER], CAUSE_IP2);
    // FR set: each register has a slot of its own.
    EXPECT_EQ(static_cast<void*>(cpu.FPRFloatLocation[1]), static_cast<void*>(&cpu.FPR[1]));
    EXPECT_EQ(static_cast<void*>(cpu.FPRDoubleLocation[1]), static_cast<void*>(&cpu.FPR[1]));
}

TEST_F(SaveStateLoadTest, MemoryAndTlbComeFromTheState) {
    SaveStateBuilder state;
    // With 4 KB pages this entry maps a pair starting at 0x00400000. EntryLo1 0x56 is valid and
    // holds frame 0x56 >> 6 = 1, so the odd page 0x00401000 leads to physical 0x1000, where the
    // next line puts 0xCAFEF00D.
    state.SetTlbEntry(5, {1, 0, 0x00400000, 0x00000016, 0x00000056});
    state.WriteRdramWords(0x1000, {0xCAFEF00D});
    state.WriteRdramWords(0x3FFFFC, {0x0BADC0DE});
    state.WriteDmem(0, MachineBytesOfWords({0xDEADBEEF}));
    state.WriteImem(0xFFC, MachineBytesOfWords({0x13579BDF}));
    ASSERT_TRUE(Load(state));

    const TlbEntry& entry = m.mem.TlbEntries[5];
    EXPECT_EQ(entry.EntryDefined, 1u);
    EXPECT_EQ(entry.EntryHi, 0x00400000u);
    EXPECT_EQ(entry.EntryLo1, 0x00000056u);
    uint32_t word = 0;
    EXPECT_TRUE(m.mem.LoadWord(0x00401000, word)) << "the maps were rebuilt from the loaded entries";
    EXPECT_EQ(word, 0xCAFEF00Du);
    EXPECT_TRUE(m.mem.LoadWord(0x803FFFFC, word));
    EXPECT_EQ(word, 0x0BADC0DEu);
    EXPECT_EQ(HostWord(m.mem.DMEM, 0), 0xDEADBEEFu);
    EXPECT_EQ(HostWord(m.mem.IMEM, 0xFFC), 0x13579BDFu);
}

TEST_F(SaveStateLoadTest, EightMegabyteStateGrowsTheMemory) {
    ASSERT_EQ(m.mem.RdramBytes, kRdram4MB);
    SaveStateBuilder state(kRdram8MB);
    state.WriteRdramWords(0x7FFFFC, {0x8888AAAA});
    state.WriteDmem(0, MachineBytesOfWords({0x44445555}));
    ASSERT_TRUE(Load(state));
    EXPECT_EQ(m.mem.RdramBytes, kRdram8MB);
    uint32_t word = 0;
    EXPECT_TRUE(m.mem.LoadWord(0x807FFFFC, word));
    EXPECT_EQ(word, 0x8888AAAAu);
    EXPECT_EQ(HostWord(m.mem.DMEM, 0), 0x44445555u) << "SP memory follows the larger RDRAM in the state";

    // The machine now has 8 MB but this state carries 4 MB, so DMEM has to be located by the
    // state's RDRAM size, not by the machine's.
    SaveStateBuilder smaller(kRdram4MB);
    smaller.WriteRdramWords(0x3FFFFC, {0x12121212});
    smaller.WriteDmem(0, MachineBytesOfWords({0x66667777}));
    ASSERT_TRUE(Load(smaller)) << "a smaller state fits the grown memory";
    EXPECT_TRUE(m.mem.LoadWord(0x803FFFFC, word));
    EXPECT_EQ(word, 0x12121212u);
    EXPECT_EQ(HostWord(m.mem.DMEM, 0), 0x66667777u);
}

TEST_F(SaveStateLoadTest, RefusedStateLeavesThePowerOnMachine) {
    struct Case {
        const char* name;
        SaveStateBuilder state;
        bool reported;
    };
    Case cases[] = {
        {"BadMagic", SaveStateBuilder(), false},
        {"UnknownRdramSize", SaveStateBuilder(), true},
    };
    // Both states carry a program counter and Count unlike the power-on values 0 and 0x5000, so
    // registers copied before the header is checked would show.
    cases[0].state.SetMagic(0x12345678).SetPC(0x80001000).SetCop0(COUNT_REGISTER, 7);
    cases[1].state.SetRdramSize(0x600000).SetPC(0x80001000).SetCop0(COUNT_REGISTER, 7);
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorCapture caseErrors;
        CpuTestMachine fresh;
        image = StateImage(c.state);
        EXPECT_FALSE(fresh.cpu.LoadSaveState(image.data()));
        EXPECT_EQ(fresh.cpu.CP0[COUNT_REGISTER], 0x5000u);
        EXPECT_EQ(fresh.cpu.PROGRAM_COUNTER, 0u);
        EXPECT_EQ(fresh.mem.RdramBytes, kRdram4MB);
        EXPECT_EQ(caseErrors.Messages().size(), c.reported ? 1u : 0u);
    }
}

struct TimerStateCase {
    const char* name;
    uint32_t nextVi;
    int32_t compareAhead;  // Compare - Count in the state
    uint32_t aiLen;
    int32_t expectedKind;
    int32_t expectedTimer;
    bool viArmed;
    bool audioArmed;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the case.
void PrintTo(const TimerStateCase& c, std::ostream* os) { *os << c.name; }

class SaveStateTimerTest : public SaveStateLoadTest, public ::testing::WithParamInterface<TimerStateCase> {};

TEST_P(SaveStateTimerTest, TimersAreArmedFromTheState) {
    const TimerStateCase& c = GetParam();
    // Two cases have no next VI count and expect this timer off, so the load must discard what was
    // armed before it.
    cpu.ArmTimer(ViTimer, 5000);  // as the start does before the load
    SaveStateBuilder state;
    state.SetNextViCount(c.nextVi);
    state.SetCop0(COUNT_REGISTER, 0x00100000);
    // The sum wraps as unsigned arithmetic: 1234 gives 0x001004D2, while -1 gives 0x000FFFFF, a
    // Compare just behind Count that must not become the next event.
    state.SetCop0(COMPARE_REGISTER, 0x00100000 + static_cast<uint32_t>(c.compareAhead));
    state.SetReg(Device::Ai, AI_LEN_REG, c.aiLen);
    state.SetReg(Device::Ai, AI_DACRATE_REG, 1103);
    // Busy is set in every case, so the length decides: with aiLen 0 the audio timer stays off.
    state.SetReg(Device::Ai, AI_STATUS_REG, AI_STATUS_BUSY);
    ASSERT_TRUE(Load(state));
    const EventTimers& timers = cpu.EventTimers;
    EXPECT_EQ(timers.NextEventKind, c.expectedKind);
    EXPECT_EQ(timers.Timer, c.expectedTimer);
    EXPECT_EQ(timers.TimerArmed[ViTimer] != 0, c.viArmed);
    EXPECT_EQ(timers.TimerArmed[AudioTimer] != 0, c.audioArmed);
}

// The nearest armed event wins. With 2000000 counts to the VI and 1099336 for audio, audio comes
// first although both timers are armed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveStateTimerTest,
    ::testing::Values(
        TimerStateCase{"ViFromTheState", 200000, -1, 0, ViTimer, 200000, true, false},
        TimerStateCase{"CompareFirst", 200000, 1234, 0, CompareTimer, 1234, true, false},
        TimerStateCase{"PlayingBufferArmsTheAudioTimer", 2000000, -1, 0x1000, AudioTimer, 1099336, true, true},
        TimerStateCase{"NoNextViLeavesTheViTimerOff", 0, 5000, 0, CompareTimer, 5000, false, false},
        TimerStateCase{"OnlyTheAudioTimer", 0, -1, 0x1000, AudioTimer, 1099336, false, true}),
    [](const ::testing::TestParamInfo<TimerStateCase>& info) { return std::string(info.param.name); });

TEST_F(SaveStateLoadTest, StateThatArmsNoEventLeavesNoneForTheStartToSee) {
    SaveStateBuilder state;
    // Compare lies 0x5000 behind Count, and the test sets no VI count or audio length, so nothing
    // is left to arm.
    state.SetCop0(COUNT_REGISTER, 0x5000).SetCop0(COMPARE_REGISTER, 0);
    ASSERT_TRUE(Load(state)) << "the load runs on the host thread and must come back";
    EXPECT_EQ(cpu.EventTimers.NextEventKind, NO_TIMER_EVENT);
    EXPECT_TRUE(errors.Messages().empty());
}

TEST_F(SaveStateLoadTest, PendingInterruptOfTheStateIsNoticed) {
    SaveStateBuilder state;
    state.SetNextViCount(1000);
    // 0x0401 is the global interrupt enable plus mask bit 10, the one for CAUSE_IP2. With the VI
    // bit in both MI registers the interrupt can be taken at once, and the load itself has to
    // notice it.
    state.SetCop0(STATUS_REGISTER, 0x0401);
    state.SetReg(Device::Mi, MI_INTR_REG, MI_INTR_VI).SetReg(Device::Mi, MI_INTR_MASK_REG, MI_INTR_VI);
    ASSERT_TRUE(Load(state));
    EXPECT_NE(cpu.CPU_Action.InterruptPending, 0u);
    EXPECT_NE(cpu.CPU_Action.DoSomething, 0u);
}

}  // namespace
