/*
 * Starts, stops and restarts the emulated CPU on a real host thread and checks what it leaves in
 * the machine and in the process. Small MIPS programs are placed in a save state's RDRAM, the
 * padded image goes to StartCpuThread, and StopCpuThread follows at once, after a short sleep or
 * after a bounded poll. Registers are read once the thread has stopped, since it changes them
 * while it runs. Thread counts and priorities come from /proc, so those tests need Linux.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/Sleep.h"
#include "player/MessageText.h"
#include "tests/machine/CpuTestMachine.h"

namespace {

// loop: addiu t0, t0, 1 / j loop / nop, for a loop at `at` (KSEG0).
std::vector<uint32_t> CountingLoop(uint32_t at) {
    // For 0x80000400 the jump word is 0x08000100: j holds the low 28 bits of the address divided
    // by 4, and the top four bits come from the PC. The nop fills the delay slot.
    return {0x25080001, 0x08000000 | ((at & 0x0FFFFFFF) >> 2), 0x00000000};
}

constexpr uint32_t kLoopAt = 0x80000400;

SaveStateBuilder SpinningGame() {
    SaveStateBuilder state;
    // The VI count and Compare both lie ahead, so events stay armed; a game with none left ends
    // its own thread, as OneBufferGame shows.
    state.SetPC(kLoopAt).SetNextViCount(100000);
    state.SetCop0(COUNT_REGISTER, 0x1000).SetCop0(COMPARE_REGISTER, 0x1000 + 50000);
    state.WriteRdramWords(kLoopAt, CountingLoop(kLoopAt));
    return state;
}

std::set<std::string> ThreadIds() {
    std::set<std::string> ids;
    // Linux keeps one directory per thread here, named by the thread id.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ids.insert(entry.path().filename().string());
    }
    return ids;
}

size_t ThreadsOfThisProcess() { return ThreadIds().size(); }

// The nice value the scheduler has for a thread of this process.
int NiceOf(const std::string& threadId) {
    std::ifstream stat("/proc/self/task/" + threadId + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or a ')', so parsing
    // starts after the last one. The thread must still be alive: with no stat file the text is
    // empty and substr throws.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    // After the command name: state, then 15 fields, then the nice value.
    std::string field;
    for (int i = 0; i < 17; ++i) {
        fields >> field;
    }
    return std::stoi(field);
}

// Three instructions of four bytes: for a loop at 0x80000400, addresses up to 0x8000040B are
// inside.
bool InLoop(uint32_t pc, uint32_t at) { return pc >= at && pc < at + 12; }

// The capture is in place before a test body starts a thread, so messages from the CPU thread are
// caught as well. The image belongs to the fixture because StartCpuThread is handed a bare pointer
// to it.
class CpuThreadTest : public ::testing::Test {
protected:
    ErrorCapture errors;
    Bytes image = StateImage(SpinningGame());
};

TEST_F(CpuThreadTest, MachineRunsTheGameFromItsStateAndStopsOnRequest) {
    CpuTestMachine m;
    m.cpu.StartCpuThread(image.data());
    ASSERT_TRUE(m.cpu.CpuThread.IsRunning());
    SleepMs(50);
    EXPECT_TRUE(m.cpu.CpuThread.IsRunning()) << "the game loops forever";

    const auto asked = std::chrono::steady_clock::now();
    m.cpu.StopCpuThread();
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_LT(stopped - asked, std::chrono::milliseconds(250));
    EXPECT_FALSE(m.cpu.CpuThread.IsRunning());
    EXPECT_FALSE(m.cpu.ThreadLeftRunning());
    EXPECT_EQ(m.cpu.ThreadStarted, 0u);

    EXPECT_GT(m.cpu.GPR[8].UDW, 0u) << "the loop ran";
    EXPECT_TRUE(InLoop(m.cpu.PROGRAM_COUNTER, kLoopAt)) << std::hex << m.cpu.PROGRAM_COUNTER;
    // A pass is three instructions or six cycles, so ten passes add about 60 to Count. Asking for
    // more than two per pass leaves room for a stop in mid-loop.
    EXPECT_GT(m.cpu.CP0[COUNT_REGISTER], 0x1000u + 2 * m.cpu.GPR[8].UW[0]) << "two cycles per instruction";
    EXPECT_TRUE(errors.Messages().empty());
}

TEST_F(CpuThreadTest, CpuThreadRunsAtTheLowestPriority) {
    CpuTestMachine m;
    const std::set<std::string> before = ThreadIds();
    m.cpu.StartCpuThread(image.data());
    SleepMs(20);
    std::vector<std::string> started;
    for (const std::string& id : ThreadIds()) {
        if (!before.count(id)) {
            started.push_back(id);
        }
    }
    // The CPU thread is known only as the id missing from the earlier set, so exactly one new id
    // is needed to be sure which thread is measured.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(NiceOf(started[0]), 19) << "priority index 0 is the idle level";
    m.cpu.StopCpuThread();
}

TEST_F(CpuThreadTest, HundredStartsAndStopsLeaveNoThreadBehind) {
    const size_t before = ThreadsOfThisProcess();
    CpuTestMachine m;
    for (int cycle = 0; cycle < 100; ++cycle) {
        m.cpu.StartCpuThread(image.data());
        // The stop follows at once, so it can arrive before the thread has run a single
        // instruction.
        m.cpu.StopCpuThread();
        ASSERT_FALSE(m.cpu.CpuThread.IsRunning()) << "cycle " << cycle;
        ASSERT_FALSE(m.cpu.ThreadLeftRunning()) << "cycle " << cycle;
    }
    EXPECT_EQ(ThreadsOfThisProcess(), before);
    EXPECT_TRUE(errors.Messages().empty());
}

TEST_F(CpuThreadTest, DestroyingARunningMachineEndsItsThread) {
    const size_t before = ThreadsOfThisProcess();
    {
        CpuTestMachine m;
        m.cpu.StartCpuThread(image.data());
        // Without this check the comparison after the block would also hold if no thread had ever
        // started.
        ASSERT_EQ(ThreadsOfThisProcess(), before + 1);
    }
    EXPECT_EQ(ThreadsOfThisProcess(), before);
    EXPECT_TRUE(errors.Messages().empty());
}

TEST_F(CpuThreadTest, StartingAgainRestartsFromTheNewState) {
    CpuTestMachine m;
    m.cpu.StartCpuThread(image.data());
    m.cpu.StopCpuThread();

    constexpr uint32_t otherLoop = 0x80000800;
    SaveStateBuilder other = SpinningGame();
    // The first loop is still in this image, so a PC inside the second one shows that the new PC
    // was loaded. The preset of 1000000 in t0 does the same for the general registers.
    other.SetPC(otherLoop).WriteRdramWords(otherLoop, CountingLoop(otherLoop)).SetGPR(8, 1000000);
    const Bytes otherImage = StateImage(other);
    m.cpu.StartCpuThread(otherImage.data());
    SleepMs(20);
    m.cpu.StopCpuThread();
    EXPECT_TRUE(InLoop(m.cpu.PROGRAM_COUNTER, otherLoop)) << std::hex << m.cpu.PROGRAM_COUNTER;
    EXPECT_GT(m.cpu.GPR[8].UDW, 1000000u);
}

TEST_F(CpuThreadTest, RefusedStateStillStartsFromThePowerOnRegisters) {
    CpuTestMachine m;
    // Power-on PC 0 has no mapping: the fetch misses and the refill vector
    // at 0x80000000 takes over, where this loop waits.
    const std::vector<uint32_t> loop = CountingLoop(0x80000000);
    // Written before the start, because a refused image leaves RDRAM as it was. KSEG0 address
    // 0x80000000 is physical address 0, the start of N64MEM.
    std::memcpy(m.mem.N64MEM, loop.data(), loop.size() * sizeof(uint32_t));
    const Bytes zeroed(kStateImageBytes, 0);
    m.cpu.StartCpuThread(zeroed.data());
    ASSERT_TRUE(m.cpu.CpuThread.IsRunning());
    SleepMs(20);
    m.cpu.StopCpuThread();
    EXPECT_FALSE(m.cpu.CpuThread.IsRunning());
    // Power-on sets EPC to 0xFFFFFFFF, so the 0 comes from the exception taken at PC 0.
    EXPECT_EQ(m.cpu.CP0[EPC_REGISTER], 0u) << "the missed fetch";
    // The loop has no eret, so the exception level stays raised.
    EXPECT_NE(m.cpu.CP0[STATUS_REGISTER] & STATUS_EXL, 0u);
    EXPECT_TRUE(InLoop(m.cpu.PROGRAM_COUNTER, 0x80000000)) << std::hex << m.cpu.PROGRAM_COUNTER;
    EXPECT_GT(m.cpu.GPR[8].UDW, 0u);
}

TEST_F(CpuThreadTest, MachineThatNeverJumpsStillStops) {
    // A refused state over empty RDRAM: the power-on machine slides through
    // zero words (no-ops) into unmapped space and misses there again and
    // again, without a single jump.
    auto* m = new CpuTestMachine;
    const Bytes zeroed(kStateImageBytes, 0);
    m->cpu.StartCpuThread(zeroed.data());
    SleepMs(20);
    m->cpu.StopCpuThread();
    EXPECT_FALSE(m->cpu.CpuThread.IsRunning());
    EXPECT_TRUE(errors.Messages().empty());
    // A thread that would not stop still uses the machine, and deleting it would free the memory
    // under that thread. The early return therefore skips the delete.
    if (m->cpu.ThreadLeftRunning()) {
        ADD_FAILURE() << "the CPU thread is left running; its machine is kept for it";
        return;
    }
    delete m;
}

// Only the end of the playing audio buffer is armed: once it has passed,
// nothing could ever interrupt the game again and the CPU thread ends itself.
Bytes OneBufferGame() {
    SaveStateBuilder state = SpinningGame();
    // Replaces the VI count of 100000 and the Compare value of 0x1000 + 50000 set by SpinningGame.
    // Left in place, either would arm another event and the game would not run out of them.
    state.SetNextViCount(0).SetCop0(COUNT_REGISTER, 0x5000).SetCop0(COMPARE_REGISTER, 0);
    state.SetReg(Device::Ai, AI_LEN_REG, 0x1000).SetReg(Device::Ai, AI_DACRATE_REG, 1103);
    return StateImage(state);
}

// Polls up to 5000 times with a sleep of 1 ms and then returns either way, so the caller has to
// check that the thread is gone.
void RunUntilTheThreadEnds(CPU& cpu, const Bytes& image) {
    cpu.StartCpuThread(image.data());
    for (int waited = 0; waited < 5000 && cpu.CpuThread.IsRunning(); ++waited) {
        SleepMs(1);
    }
}

TEST_F(CpuThreadTest, ThreadEndsItselfWhenItsLastEventIsSpent) {
    CpuTestMachine m;
    RunUntilTheThreadEnds(m.cpu, OneBufferGame());
    EXPECT_FALSE(m.cpu.CpuThread.IsRunning());
    // Stopping a thread that has already ended must add no second message.
    m.cpu.StopCpuThread();
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{NO_ACTIVE_TIMERS_MESSAGE});
    EXPECT_GE(m.cpu.CP0[COUNT_REGISTER], 0x5000u + 1099336u) << "the buffer was played out first";
    EXPECT_EQ(m.cpu.AudioIntrReg, MI_INTR_AI);
}

TEST_F(CpuThreadTest, RestartedMachineStartsLikeAFreshOne) {
    // The first run plays its one buffer out and ends with the AI line
    // latched, as a run stopped before the game acknowledged it would.
    CpuTestMachine restarted;
    RunUntilTheThreadEnds(restarted.cpu, OneBufferGame());
    restarted.cpu.StopCpuThread();
    // Without a latched line here, the comparisons with the fresh machine would prove nothing
    // about leftovers.
    ASSERT_EQ(restarted.cpu.AudioIntrReg, MI_INTR_AI);
    // What a run stopped at another moment may leave behind as well.
    restarted.mem.RomWritePending = 1;
    restarted.cpu.CPU_Action.InterruptPending = 1;
    restarted.cpu.CPU_Action.CheckInterruptsPending = 1;
    restarted.cpu.WaitMode = 1;

    // The next state listens to the AI line. An unknown core makes the start
    // build the machine without running it, so both can be compared as built.
    SaveStateBuilder next = SpinningGame();
    // Status 0x0401 sets the global enable (bit 0) and mask bit 10, the line the RCP interrupts
    // use. With AI unmasked in MI as well, a stale latch would show up as a pending interrupt.
    next.SetCop0(STATUS_REGISTER, 0x0401).SetReg(Device::Mi, MI_INTR_MASK_REG, MI_INTR_AI);
    const Bytes nextImage = StateImage(next);
    CpuTestMachine fresh;
    for (CpuTestMachine* m : {&restarted, &fresh}) {
        m->cpu.CoreChoice = 7;
        m->cpu.StartCpuThread(nextImage.data());
        ASSERT_FALSE(m->cpu.CpuThread.IsRunning());
    }
    // Pins the reference itself; otherwise two machines wrong in the same way would still agree.
    EXPECT_EQ(fresh.cpu.MiRegs[MI_INTR_REG], 0u);
    EXPECT_EQ(restarted.cpu.AudioIntrReg, fresh.cpu.AudioIntrReg);
    EXPECT_EQ(restarted.cpu.MiRegs[MI_INTR_REG], fresh.cpu.MiRegs[MI_INTR_REG]);
    EXPECT_EQ(restarted.cpu.CP0[FAKE_CAUSE_REGISTER], fresh.cpu.CP0[FAKE_CAUSE_REGISTER]);
    EXPECT_EQ(restarted.cpu.CPU_Action.InterruptPending, fresh.cpu.CPU_Action.InterruptPending)
        << "no interrupt of the last run is taken at the restart";
    EXPECT_EQ(restarted.cpu.CPU_Action.CheckInterruptsPending, fresh.cpu.CPU_Action.CheckInterruptsPending);
    EXPECT_EQ(restarted.cpu.WaitMode, fresh.cpu.WaitMode);
    EXPECT_EQ(restarted.mem.RomWritePending, fresh.mem.RomWritePending) << "a ROM read returns ROM contents";
}

TEST_F(CpuThreadTest, RecompilerChoiceRunsTheInterpreterAndSaysSo) {
    CpuTestMachine m;
    m.cpu.CoreChoice = 1;
    m.cpu.StartCpuThread(image.data());
    SleepMs(20);
    m.cpu.StopCpuThread();
    EXPECT_GT(m.cpu.GPR[8].UDW, 0u);
    // Exactly one message: the fallback is reported, but the game runs on.
    EXPECT_EQ(errors.Messages(),
              std::vector<std::string>{"The recompiling CPU core is not part of this build; the interpreter runs instead"});
}

TEST_F(CpuThreadTest, RecompilerChoiceStillEndsAPermanentLoop) {
    // beq zero, zero, self / nop, with interrupts off: only the interpreter's
    // permanent-loop rule can end it.
    SaveStateBuilder stuck = SpinningGame();
    // 0x1000FFFF branches by -1 word counted from the delay slot: 0x80000404 - 4 is 0x80000400,
    // the branch itself.
    stuck.WriteRdramWords(kLoopAt, {0x1000FFFF, 0x00000000});
    const Bytes stuckImage = StateImage(stuck);
    CpuTestMachine m;
    m.cpu.CoreChoice = 1;
    m.cpu.StartCpuThread(stuckImage.data());
    for (int i = 0; i < 2000 && m.cpu.CpuThread.IsRunning(); ++i) {
        SleepMs(1);
    }
    EXPECT_FALSE(m.cpu.CpuThread.IsRunning());
    m.cpu.StopCpuThread();
    ASSERT_EQ(errors.Messages().size(), 2u);
    // Entry 0 is the notice that the interpreter runs instead.
    EXPECT_EQ(errors.Messages()[1], GetMessageText(MsgPermanentLoop));
}

TEST_F(CpuThreadTest, MachinesThatCannotRunStartNoThread) {
    SaveStateBuilder noEvent;
    // With no VI count set and Compare at 0, this state arms no event.
    noEvent.SetCop0(COUNT_REGISTER, 0x5000).SetCop0(COMPARE_REGISTER, 0);
    const Bytes noEventImage = StateImage(noEvent);
    struct Case {
        const char* name;
        uint32_t coreChoice;
        const Bytes* state;
        std::string message;
    };
    const Case cases[] = {
        {"UnknownCore", 7, &image, "Unhandled CPU 7"},
        {"NoEventArmed", 0, &noEventImage, NO_ACTIVE_TIMERS_MESSAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All captures share one static list, which the constructor empties, so each case sees
        // just its own messages. The destructor puts the fixture's sink back.
        ErrorCapture caseErrors;
        CpuTestMachine m;
        m.cpu.CoreChoice = c.coreChoice;
        m.cpu.StartCpuThread(c.state->data());
        // Started is asked rather than IsRunning, because a thread that ran briefly and ended
        // would not be running either.
        EXPECT_FALSE(m.cpu.CpuThread.Started());
        EXPECT_EQ(caseErrors.Messages(), std::vector<std::string>{c.message});
        m.cpu.StopCpuThread();
        EXPECT_FALSE(m.cpu.ThreadLeftRunning());
    }
}

}  // namespace
