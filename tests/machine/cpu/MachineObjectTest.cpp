/*
 * Checks the CPU object with no game loaded: its values after construction, ResetRegisters and
 * destruction, and its answers to single calls such as InPermLoop, DoSomething and RunRsp. Calls
 * that may end the calling thread go through ReturnsOnCpuLikeThread, which tells a normal return
 * from a thread ended inside the call. Registers and timers are set by hand in place of a running
 * core. That has to happen after the CpuTestMachine is built, since its constructor calls
 * ResetRegisters. The last test covers reports shared by machines of one player.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "player/MessageText.h"
#include "rsp/RSP.h"
#include "tests/machine/CpuTestMachine.h"

namespace {

TEST(MachineObjectTest, ConstructionGivesTheDocumentedStartingValues) {
    Memory mem(false);
    UsfPlayer player;
    CPU cpu(&player, &mem);
    EXPECT_EQ(cpu.Signature, CPU_SIGNATURE);
    EXPECT_EQ(cpu.ViInterval, 500000u);
    EXPECT_EQ(cpu.CyclesPerOp, 2u);
    EXPECT_EQ(cpu.PriorityIndex, 0u);
    EXPECT_EQ(CPU::ThreadPriorities[cpu.PriorityIndex], -15);
    EXPECT_EQ(cpu.ThreadStarted, 0u);
    EXPECT_EQ(cpu.SaveMemoryKind, 0u);
    EXPECT_EQ(cpu.player, &player);
    EXPECT_EQ(cpu.mem, &mem);
    EXPECT_TRUE(cpu.audio != nullptr);
    EXPECT_TRUE(cpu.rsp == nullptr) << "the RSP comes with each start";
    EXPECT_TRUE(cpu.interpreterCpu == nullptr);
    EXPECT_EQ(cpu.recompilerCpu, nullptr);
    EXPECT_EQ(cpu.PROGRAM_COUNTER, 0u);
    EXPECT_EQ(cpu.CP0[COUNT_REGISTER], 0u) << "power-on values come with the start";
}

TEST(MachineObjectTest, RegisterViewsShareTheRegisterFile) {
    CpuTestMachine m;
    CPU& cpu = m.cpu;
    ::RegisterFile& file = cpu.RegisterFile;
    // Compares addresses, not contents: a write through a view such as cpu.CP0 and a clear of the
    // whole RegisterFile must reach the same words.
    EXPECT_EQ(cpu.GPR, file.GPR);
    EXPECT_EQ(cpu.FPR, file.FPR);
    EXPECT_EQ(cpu.CP0, file.CP0);
    EXPECT_EQ(cpu.FPCR, file.FPCR);
    EXPECT_EQ(cpu.RdramRegs, file.RdramRegs);
    EXPECT_EQ(cpu.SpRegs, file.SpRegs);
    EXPECT_EQ(cpu.DpcRegs, file.DpcRegs);
    EXPECT_EQ(cpu.MiRegs, file.MiRegs);
    EXPECT_EQ(cpu.ViRegs, file.ViRegs);
    EXPECT_EQ(cpu.AiRegs, file.AiRegs);
    EXPECT_EQ(cpu.PiRegs, file.PiRegs);
    EXPECT_EQ(cpu.RiRegs, file.RiRegs);
    EXPECT_EQ(cpu.SiRegs, file.SiRegs);
    EXPECT_EQ(cpu.PifRam, file.PifRam);
    // The fake cause word directly follows the 32 COP0 registers.
    EXPECT_EQ(&cpu.CP0[FAKE_CAUSE_REGISTER], &file.CP0[32]);
}

TEST(MachineObjectTest, DestroyedMachineNoLongerCarriesItsSignature) {
    Memory mem(false);
    UsfPlayer player;
    // The object is built in storage owned by the test, so its bytes can still be read after the
    // destructor has run.
    alignas(CPU) unsigned char storage[sizeof(CPU)];
    CPU* cpu = new (storage) CPU(&player, &mem);
    // Worked out while the object is alive; afterwards the member may no longer be accessed, so
    // the bytes are copied from storage instead.
    const size_t offset = reinterpret_cast<unsigned char*>(&cpu->Signature) - storage;
    uint32_t signature;
    std::memcpy(&signature, storage + offset, sizeof(signature));
    EXPECT_EQ(signature, CPU_SIGNATURE);
    cpu->~CPU();
    std::memcpy(&signature, storage + offset, sizeof(signature));
    // A compiler may drop an ordinary store made in a destructor as dead, so this holds only if
    // the clearing really reaches memory.
    EXPECT_EQ(signature, 0u);
}

TEST(MachineObjectTest, PowerOnRegisters) {
    CpuTestMachine m;
    CPU& cpu = m.cpu;
    // Values left by a game must all go.
    std::memset(&cpu.RegisterFile, 0xA5, sizeof(cpu.RegisterFile));
    // Set one by one, since the memset covers RegisterFile alone.
    cpu.PROGRAM_COUNTER = 0x80001234;
    cpu.HI.UDW = 1;
    cpu.LO.UDW = 2;
    cpu.ResetRegisters();

    struct Expected {
        unsigned index;
        uint32_t value;
    };
    const Expected cop0[] = {
        {RANDOM_REGISTER, 31},          {CONTEXT_REGISTER, 0x007FFFF0}, {BAD_VADDR_REGISTER, 0xFFFFFFFF},
        {COUNT_REGISTER, 0x5000},       {ENTRYHI_REGISTER, 0xFFFFE0FF}, {CAUSE_REGISTER, 0x5C},
        {EPC_REGISTER, 0xFFFFFFFF},     {CONFIG_REGISTER, 0x0006E463},  {ERROREPC_REGISTER, 0xFFFFFFFF},
    };
    for (unsigned i = 0; i <= FAKE_CAUSE_REGISTER; ++i) {
        // Registers missing from the table must be 0. The loop runs one past the 32 real registers
        // to take in the fake cause word.
        uint32_t want = 0;
        for (const Expected& e : cop0) {
            if (e.index == i) {
                want = e.value;
            }
        }
        EXPECT_EQ(cpu.CP0[i], want) << "COP0 register " << i;
    }
    for (unsigned i = 0; i < 32; ++i) {
        EXPECT_EQ(cpu.FPCR[i], i == FPCR_REVISION ? 0x511u : 0u) << "FPCR " << i;
        EXPECT_EQ(cpu.GPR[i].UDW, 0u) << "GPR " << i;
        EXPECT_EQ(cpu.FPR[i].UDW, 0u) << "FPR " << i;
    }
    EXPECT_EQ(cpu.MiRegs[MI_VERSION_REG], 0x02020102u);
    EXPECT_EQ(cpu.SpRegs[SP_STATUS_REG], SP_STATUS_HALT);
    EXPECT_EQ(cpu.MiRegs[MI_INTR_REG], 0u);
    EXPECT_EQ(cpu.AiRegs[AI_LEN_REG], 0u);
    EXPECT_EQ(cpu.PifRam[63], 0u);
    EXPECT_EQ(cpu.PROGRAM_COUNTER, 0u);
    EXPECT_EQ(cpu.HI.UDW, 0u);
    EXPECT_EQ(cpu.LO.UDW, 0u);
    // Status FR is clear: the 32-bit view of register 1 is the high word of slot 0.
    EXPECT_EQ(static_cast<void*>(cpu.FPRFloatLocation[1]), static_cast<void*>(&cpu.FPR[0].UW[1]));
}

TEST(MachineObjectTest, StoppingAMachineThatNeverRanDoesNothing) {
    ErrorCapture errors;
    CpuTestMachine m;
    m.cpu.StopCpuThread();
    // DoSomething ends the CPU thread on this flag, so it must not stay raised when there was no
    // thread to take it.
    EXPECT_EQ(m.cpu.CPU_Action.StopRequested, 0u);
    EXPECT_FALSE(m.cpu.CpuThread.Started());
    EXPECT_FALSE(m.cpu.ThreadLeftRunning());
    EXPECT_TRUE(errors.Messages().empty());
}

// One state in which InPermLoop must return. The timer holds the cycles left to the next event,
// negative once it has passed; expectedCountAdded is how far Count is moved to get there.
struct PermLoopCase {
    const char* name;
    uint32_t status;
    int32_t timer;
    uint32_t interruptPending;
    uint32_t expectedCountAdded;
    int32_t expectedTimer;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes.
void PrintTo(const PermLoopCase& c, std::ostream* os) { *os << c.name; }

class PermanentLoopTest : public ::testing::TestWithParam<PermLoopCase> {};

TEST_P(PermanentLoopTest, LoopThatAnInterruptCanLeaveSkipsToTheNextEvent) {
    const PermLoopCase& c = GetParam();
    ErrorCapture errors;
    CpuTestMachine m;
    CPU& cpu = m.cpu;
    cpu.CP0[STATUS_REGISTER] = c.status;
    cpu.EventTimers.Timer = c.timer;
    cpu.CPU_Action.InterruptPending = c.interruptPending;
    const uint32_t count = cpu.CP0[COUNT_REGISTER];
    auto body = [&cpu] { cpu.InPermLoop(); };
    EXPECT_TRUE(ReturnsOnCpuLikeThread(body));
    // Unsigned subtraction keeps the difference right even if Count wraps.
    EXPECT_EQ(cpu.CP0[COUNT_REGISTER] - count, c.expectedCountAdded);
    EXPECT_EQ(cpu.EventTimers.Timer, c.expectedTimer);
    EXPECT_TRUE(errors.Messages().empty());
}

// With 100 cycles left, Count gains 101 and the timer drops to -1, the first value that
// CpuTestMachine::Advance treats as due. A timer of 0 or -5 is left alone. InterruptAlreadyPending
// has interrupts disabled in Status, so the pending flag has to win over Status, or the loop would
// be judged permanent.
INSTANTIATE_TEST_SUITE_P(
    Cases, PermanentLoopTest,
    ::testing::Values(PermLoopCase{"EventAhead", 0xFF01, 100, 0, 101, -1},
                      PermLoopCase{"EventAlreadyDue", 0xFF01, -5, 0, 0, -5},
                      PermLoopCase{"EventExactlyNow", 0x0401, 0, 0, 0, 0},
                      PermLoopCase{"InterruptAlreadyPending", 0x0000, 100, 1, 0, 100}),
    [](const ::testing::TestParamInfo<PermLoopCase>& info) { return std::string(info.param.name); });

TEST(PermanentLoopStopTest, LoopThatNoInterruptCanLeaveEndsTheCpuThread) {
    // 0xFF00 lacks the global enable, 0xFF03 has EXL set, 0xFF05 has ERL set, and 0x0001 enables
    // interrupts with no mask bit open. Each of these blocks every interrupt.
    for (uint32_t status : {0xFF00u, 0xFF03u, 0xFF05u, 0x0001u}) {
        SCOPED_TRACE(status);
        ErrorCapture errors;
        CpuTestMachine m;
        m.cpu.CP0[STATUS_REGISTER] = status;
        m.cpu.EventTimers.Timer = 100;
        // The thread ends inside this call, so the machine and the capture live on the test's own
        // stack and body holds just a reference.
        auto body = [&m] { m.cpu.InPermLoop(); };
        EXPECT_FALSE(ReturnsOnCpuLikeThread(body));
        EXPECT_EQ(errors.Messages(), std::vector<std::string>{GetMessageText(MsgPermanentLoop)});
        // No time is skipped for a loop that is given up.
        EXPECT_EQ(m.cpu.EventTimers.Timer, 100);
    }
    EXPECT_STREQ(GetMessageText(MsgPermanentLoop),
                 "In a permanent loop that cannot be exited. \nEmulation will now stop. \n\nVerify ROM and ROM Settings.");
}

TEST(PendingActionTest, StopRequestEndsTheCpuThreadBeforeAnythingElse) {
    CpuTestMachine m;
    CPU& cpu = m.cpu;
    cpu.PROGRAM_COUNTER = 0x80001000;
    cpu.CP0[STATUS_REGISTER] = 0x0401;
    cpu.MiRegs[MI_INTR_MASK_REG] = MI_INTR_VI;
    cpu.MiRegs[MI_INTR_REG] = MI_INTR_VI;
    // Turns the raised VI line into a pending interrupt before the stop is requested, so
    // DoSomething has two things waiting and must pick the stop.
    cpu.CheckInterrupts();
    cpu.CPU_Action.StopRequested = 1;
    auto body = [&cpu] { cpu.DoSomething(); };
    EXPECT_FALSE(ReturnsOnCpuLikeThread(body));
    EXPECT_EQ(cpu.PROGRAM_COUNTER, 0x80001000u) << "the pending interrupt was not taken";
}

TEST(RunRspTest, TaskRunsOnlyWhenTheRspIsNeitherHaltedNorBroken) {
    struct Case {
        uint32_t spStatus;
        bool runs;
    };
    const Case cases[] = {
        {SP_STATUS_HALT, false},
        {SP_STATUS_BROKE, false},
        {SP_STATUS_HALT | SP_STATUS_BROKE, false},
        {0, true},
        {0x80, true},  // a signal bit does not hold the RSP back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spStatus);
        CpuTestMachine m;
        // Construction leaves rsp null, so the test supplies one itself.
        m.cpu.rsp = std::make_unique<RSP>(&m.cpu);
        // Replaces the halt bit that ResetRegisters set; with it in place no task would run.
        m.cpu.SpRegs[SP_STATUS_REG] = c.spStatus;
        m.cpu.RunRsp();
        // A completed task leaves the RSP halted and raises the DP line.
        EXPECT_EQ((m.cpu.SpRegs[SP_STATUS_REG] & SP_STATUS_HALT) != 0, c.runs || (c.spStatus & SP_STATUS_HALT));
        // Where no task may run, DP stays low and the halt bit stays as the case set it, so BROKE
        // alone does not gain it.
        EXPECT_EQ((m.cpu.MiRegs[MI_INTR_REG] & MI_INTR_DP) != 0, c.runs);
    }
}

}  // namespace

namespace {

TEST(MachineReports, EachTextIsShownOncePerTrackAcrossRebuiltMachines) {
    ErrorCapture errors;
    CpuTestMachine m;
    m.cpu.Reports.Show("DMA to SRAM");
    m.cpu.Reports.Show("DMA to SRAM");
    {
        // A backward seek builds a new machine for the same track.
        CPU rebuilt(&m.player, &m.mem);
        // Both machines have the same player, so this repeat is dropped while the new text after
        // it is shown.
        rebuilt.Reports.Show("DMA to SRAM");
        rebuilt.Reports.Show("DMA to FlashRam");
    }
    // This CPU shares the memory but has no player, and the text is shown again: what has been
    // shown is remembered through the player, not the memory.
    CPU withoutPlayer(nullptr, &m.mem);
    withoutPlayer.Reports.Show("DMA to SRAM");
    EXPECT_EQ(errors.Messages(), (std::vector<std::string>{"DMA to SRAM", "DMA to FlashRam", "DMA to SRAM"}));
}

}  // namespace
