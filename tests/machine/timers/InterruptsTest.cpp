/*
 * Follows an interrupt from a device line to the exception in two steps. CheckInterrupts works out
 * the pending lines in the FAKE_CAUSE register and, if Status lets one through, sets
 * InterruptPending and DoSomething in CPU_Action. The DoSomething method later acts on those
 * flags, heeds Status again and enters the handler; Cause is written only then. The parameterised
 * suite covers the first step, the fixture tests the second and the time between.
 */
#include <gtest/gtest.h>

#include "tests/machine/CpuTestMachine.h"

namespace {

struct LineCase {
    const char* name;
    uint32_t miIntr;
    uint32_t miMask;
    uint32_t audioIntr;
    // IP7 is supplied here and kept by the check. IP2 is worked out afresh from the MI registers,
    // so a stale one is cleared.
    uint32_t fakeCauseBefore;
    uint32_t status;
    uint32_t expectedMiIntr;
    uint32_t expectedFakeCause;
    bool expectedPending;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CheckInterruptsTest : public ::testing::TestWithParam<LineCase> {
protected:
    CpuTestMachine m;
};

TEST_P(CheckInterruptsTest, DeviceLinesReachTheCpuOnlyWhenUnmaskedAndEnabled) {
    const LineCase& c = GetParam();
    CPU& cpu = m.cpu;
    cpu.MiRegs[MI_INTR_REG] = c.miIntr;
    cpu.MiRegs[MI_INTR_MASK_REG] = c.miMask;
    cpu.AudioIntrReg = c.audioIntr;
    cpu.CP0[FAKE_CAUSE_REGISTER] = c.fakeCauseBefore;
    cpu.CP0[STATUS_REGISTER] = c.status;
    const uint32_t causeBefore = cpu.CP0[CAUSE_REGISTER];

    cpu.CheckInterrupts();
    EXPECT_EQ(cpu.MiRegs[MI_INTR_REG], c.expectedMiIntr);
    EXPECT_EQ(cpu.CP0[FAKE_CAUSE_REGISTER], c.expectedFakeCause);
    EXPECT_EQ(cpu.CPU_Action.InterruptPending != 0, c.expectedPending);
    EXPECT_EQ(cpu.CPU_Action.DoSomething != 0, c.expectedPending);
    EXPECT_EQ(cpu.CP0[CAUSE_REGISTER], causeBefore) << "Cause changes only when the exception is taken";
}

// 0x0401 is IE with the mask bit of IP2, 0x8001 is IE with that of IP7. In AiBitFollowsTheLatch
// the AI bit gives way to the empty AudioIntrReg; SP is left but masked, so IP2 stays clear.
// LatchedAiIsTaken is the reverse: the latch alone sets the bit.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckInterruptsTest,
    ::testing::Values(
        LineCase{"UnmaskedViIsTaken", MI_INTR_VI, MI_INTR_VI, 0, 0, 0x0401, MI_INTR_VI, CAUSE_IP2, true},
        LineCase{"MaskedInMiStaysQuiet", MI_INTR_VI, MI_INTR_PI, 0, CAUSE_IP2, 0x0401, MI_INTR_VI, 0, false},
        LineCase{"MaskedInStatusIsOnlyRecorded", MI_INTR_VI, MI_INTR_VI, 0, 0, 0x8001, MI_INTR_VI, CAUSE_IP2, false},
        LineCase{"ExlHoldsItBack", MI_INTR_VI, MI_INTR_VI, 0, 0, 0x0403, MI_INTR_VI, CAUSE_IP2, false},
        LineCase{"ErlHoldsItBack", MI_INTR_VI, MI_INTR_VI, 0, 0, 0x0405, MI_INTR_VI, CAUSE_IP2, false},
        LineCase{"IeClearHoldsItBack", MI_INTR_VI, MI_INTR_VI, 0, 0, 0x0400, MI_INTR_VI, CAUSE_IP2, false},
        LineCase{"AiBitFollowsTheLatch", MI_INTR_AI | MI_INTR_SP, MI_INTR_AI, 0, 0, 0x0401, MI_INTR_SP, 0, false},
        LineCase{"LatchedAiIsTaken", 0, MI_INTR_AI, MI_INTR_AI, 0, 0x0401, MI_INTR_AI, CAUSE_IP2, true},
        LineCase{"CompareLineWithItsMask", 0, 0, 0, CAUSE_IP7, 0x8001, 0, CAUSE_IP7, true},
        LineCase{"CompareLineMaskedOut", 0, 0, 0, CAUSE_IP7, 0x0401, 0, CAUSE_IP7, false}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

class InterruptTakingTest : public ::testing::Test {
protected:
    CpuTestMachine m;
    CPU& cpu = m.cpu;

    // Raises both lines and stops after the check, so that a test can still change Status before
    // the interrupt is taken.
    void RaiseViAndCompare(uint32_t status) {
        cpu.PROGRAM_COUNTER = 0x80001000;
        cpu.CP0[STATUS_REGISTER] = status;
        // A stale exception code: gone once the interrupt is taken, still there if it is dropped.
        cpu.CP0[CAUSE_REGISTER] = 0x7C;
        cpu.CP0[FAKE_CAUSE_REGISTER] = CAUSE_IP7;
        cpu.MiRegs[MI_INTR_MASK_REG] = MI_INTR_VI;
        cpu.MiRegs[MI_INTR_REG] = MI_INTR_VI;
        cpu.CheckInterrupts();
    }
};

TEST_F(InterruptTakingTest, PendingInterruptIsTakenAtTheNextActionCheck) {
    RaiseViAndCompare(0x8401);
    ASSERT_NE(cpu.CPU_Action.DoSomething, 0u);
    cpu.DoSomething();
    EXPECT_EQ(cpu.PROGRAM_COUNTER, GENERAL_EXCEPTION_VECTOR);
    EXPECT_EQ(cpu.CP0[EPC_REGISTER], 0x80001000u);
    EXPECT_EQ(cpu.CP0[CAUSE_REGISTER], CAUSE_IP2 | CAUSE_IP7) << "every pending line, exception code 0, no BD";
    EXPECT_EQ(cpu.CP0[STATUS_REGISTER], 0x8401u | STATUS_EXL);
    EXPECT_EQ(cpu.CPU_Action.InterruptPending, 0u);
    EXPECT_EQ(cpu.CPU_Action.DoSomething, 0u);

    // Inside the handler a second check takes nothing.
    cpu.CheckInterrupts();
    // VI is still raised, but entry set EXL, and that blocks it.
    EXPECT_EQ(cpu.CPU_Action.InterruptPending, 0u);
}

TEST_F(InterruptTakingTest, InterruptUnderExlWaitsUntilExlIsCleared) {
    RaiseViAndCompare(0x8401 | STATUS_EXL);
    EXPECT_EQ(cpu.CPU_Action.InterruptPending, 0u);
    EXPECT_EQ(cpu.CP0[FAKE_CAUSE_REGISTER], CAUSE_IP2 | CAUSE_IP7);

    cpu.CP0[STATUS_REGISTER] &= ~STATUS_EXL;  // as a return from the handler does
    // The lines are still raised, so a new check is enough to make the interrupt pending.
    cpu.CheckInterrupts();
    EXPECT_NE(cpu.CPU_Action.InterruptPending, 0u);
    EXPECT_NE(cpu.CPU_Action.DoSomething, 0u);
}

TEST_F(InterruptTakingTest, ActionCheckRunsARequestedInterruptCheckFirst) {
    cpu.PROGRAM_COUNTER = 0x80002000;
    cpu.CP0[STATUS_REGISTER] = 0x0401;
    cpu.MiRegs[MI_INTR_MASK_REG] = MI_INTR_SI;
    cpu.MiRegs[MI_INTR_REG] = MI_INTR_SI;
    // InterruptPending is not set here: the check has to find SI early enough for the same
    // DoSomething call to take the interrupt.
    cpu.CPU_Action.CheckInterruptsPending = 1;
    cpu.CPU_Action.DoSomething = 1;
    cpu.DoSomething();
    EXPECT_EQ(cpu.CPU_Action.CheckInterruptsPending, 0u);
    EXPECT_EQ(cpu.PROGRAM_COUNTER, GENERAL_EXCEPTION_VECTOR);
    EXPECT_EQ(cpu.CP0[CAUSE_REGISTER], CAUSE_IP2);
    EXPECT_EQ(cpu.CPU_Action.DoSomething, 0u);
}

TEST_F(InterruptTakingTest, InterruptThatBecameBlockedIsDropped) {
    RaiseViAndCompare(0x8401);
    cpu.CP0[STATUS_REGISTER] = 0x8400;  // IE cleared before the check ran
    // The flags still ask for the interrupt, but IE is now clear. The call must drop it and clear
    // both flags, leaving the program counter and Cause alone.
    cpu.DoSomething();
    EXPECT_EQ(cpu.PROGRAM_COUNTER, 0x80001000u);
    EXPECT_EQ(cpu.CP0[CAUSE_REGISTER], 0x7Cu);
    EXPECT_EQ(cpu.CPU_Action.InterruptPending, 0u);
    EXPECT_EQ(cpu.CPU_Action.DoSomething, 0u);
}

}  // namespace
