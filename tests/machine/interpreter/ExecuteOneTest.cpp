#include "tests/machine/interpreter/InterpreterTestMachine.h"

using namespace enc;

namespace {

TEST(ExecuteOne, EveryInstructionAddsItsCyclesToCountAndTakesThemFromTimer) {
    InterpreterTestMachine m;
    m.Load(kProgramAddress, {NOP, NOP, NOP});
    m.cpu.CP0[COUNT_REGISTER] = 0xFFFFFFFE;  // wraps
    const int32_t timer = m.cpu.EventTimers.Timer;
    m.Step(3);
    EXPECT_EQ(m.cpu.CP0[COUNT_REGISTER], 4u);
    EXPECT_EQ(m.cpu.EventTimers.Timer, timer - 6);
    EXPECT_EQ(m.cpu.PROGRAM_COUNTER, kProgramAddress + 12);
}

TEST(ExecuteOne, RandomStepsDownAndWrapsBelowWired) {
    struct Case {
        uint32_t random, wired, after;
    };
    const Case cases[] = {
        {31, 0, 30}, {1, 0, 0}, {0, 0, 31}, {6, 5, 5}, {5, 5, 31},
        // Compared as signed values: a Wired above 31 keeps Random at 31.
        {31, 40, 31},
    };
    for (const Case& c : cases) {
        InterpreterTestMachine m;
        m.Load(kProgramAddress, {NOP});
        m.cpu.CP0[RANDOM_REGISTER] = c.random;
        m.cpu.CP0[WIRED_REGISTER] = c.wired;
        m.Step();
        EXPECT_EQ(m.cpu.CP0[RANDOM_REGISTER], c.after) << "Random " << c.random << ", Wired " << c.wired;
    }
}

// The delay slot runs after a taken branch, then execution continues at the
// target; a branch that is not taken still runs its delay slot.
TEST(ExecuteOne, BranchesRunTheirDelaySlotThenGoOn) {
    InterpreterTestMachine m;
    m.Load(kProgramAddress, {BEQ(0, 0, 3), ORI(2, 0, 1), ORI(3, 0, 1), ORI(4, 0, 1), ORI(5, 0, 1)});
    m.Step();
    EXPECT_EQ(m.cpu.NextInstruction, JUMP);
    EXPECT_EQ(m.cpu.JumpToLocation, kProgramAddress + 16);
    m.Step();
    EXPECT_EQ(m.cpu.NextInstruction, IN_SEQUENCE);
    EXPECT_EQ(m.cpu.PROGRAM_COUNTER, kProgramAddress + 16);
    m.Step();
    EXPECT_EQ(m.cpu.GPR[2].UDW, 1u);
    EXPECT_EQ(m.cpu.GPR[3].UDW, 0u);
    EXPECT_EQ(m.cpu.GPR[4].UDW, 0u);
    EXPECT_EQ(m.cpu.GPR[5].UDW, 1u);

    InterpreterTestMachine n;
    n.cpu.GPR[1].UDW = 1;
    n.Load(kProgramAddress, {BEQ(0, 1, 3), ORI(2, 0, 1), ORI(3, 0, 1)});
    n.Step(3);
    EXPECT_EQ(n.cpu.GPR[2].UDW, 1u);
    EXPECT_EQ(n.cpu.GPR[3].UDW, 1u);
    EXPECT_EQ(n.cpu.PROGRAM_COUNTER, kProgramAddress + 12);
}

TEST(ExecuteOne, LikelyBranchNotTakenSkipsItsDelaySlotInOneInstruction) {
    InterpreterTestMachine m;
    m.Load(kProgramAddress, {BNEL(0, 0, 5), ORI(2, 0, 1), ORI(3, 0, 1)});
    const uint32_t count = m.cpu.CP0[COUNT_REGISTER];
    m.Step();
    EXPECT_EQ(m.cpu.PROGRAM_COUNTER, kProgramAddress + 8);
    EXPECT_EQ(m.cpu.NextInstruction, IN_SEQUENCE);
    EXPECT_EQ(m.cpu.CP0[COUNT_REGISTER], count + 2);
    m.Step();
    EXPECT_EQ(m.cpu.GPR[2].UDW, 0u);
    EXPECT_EQ(m.cpu.GPR[3].UDW, 1u);

    // Taken, it runs the delay slot like the plain form.
    InterpreterTestMachine t;
    t.Load(kProgramAddress, {BEQL(0, 0, 2), ORI(2, 0, 1), ORI(3, 0, 1), ORI(4, 0, 1)});
    t.Step(3);
    EXPECT_EQ(t.cpu.GPR[2].UDW, 1u);
    EXPECT_EQ(t.cpu.GPR[3].UDW, 0u);
    EXPECT_EQ(t.cpu.GPR[4].UDW, 1u);
}

// A completed jump is where a due timer event and pending actions are
// served; plain instructions leave them for later.
TEST(ExecuteOne, TimerEventsAreServedWhenAJumpCompletes) {
    InterpreterTestMachine m;
    m.cpu.ArmTimer(ViTimer, 3);
    m.Load(kProgramAddress, {NOP, NOP, BEQ(0, 0, 1), NOP, NOP});
    m.Step(2);
    EXPECT_LT(m.cpu.EventTimers.Timer, 0);
    EXPECT_EQ(m.cpu.MiRegs[MI_INTR_REG] & MI_INTR_VI, 0u);
    m.Step(2);
    EXPECT_NE(m.cpu.MiRegs[MI_INTR_REG] & MI_INTR_VI, 0u);
    EXPECT_GT(m.cpu.EventTimers.Timer, 0);
}

TEST(ExecuteOne, WriteToRegisterZeroVanishes) {
    InterpreterTestMachine m;
    m.Load(kProgramAddress, {ORI(0, 0, 0x1234), ADDIU(2, 0, 5)});
    m.Step(2);
    EXPECT_EQ(m.cpu.GPR[0].UDW, 0u);
    EXPECT_EQ(m.cpu.GPR[2].UDW, 5u);
}

TEST(ExecuteOne, FetchFromAnUnmappedAddressEntersTheRefillVectorWithoutExecuting) {
    InterpreterTestMachine m;
    m.cpu.PROGRAM_COUNTER = 0x00001000;
    const uint32_t count = m.cpu.CP0[COUNT_REGISTER];
    m.Step();
    EXPECT_EQ(m.cpu.PROGRAM_COUNTER, TLB_REFILL_VECTOR);
    EXPECT_EQ(m.cpu.CP0[EPC_REGISTER], 0x00001000u);
    EXPECT_EQ(m.cpu.CP0[BAD_VADDR_REGISTER], 0x00001000u);
    EXPECT_EQ(m.cpu.CP0[CAUSE_REGISTER], EXC_TLBL);
    EXPECT_EQ(m.cpu.CP0[COUNT_REGISTER], count);
    EXPECT_EQ(m.cpu.NextInstruction, IN_SEQUENCE);
}

// A delay slot that cannot be fetched raises the miss for the delay slot:
// EPC is the branch, with BD set.
TEST(ExecuteOne, FetchMissInADelaySlotPointsEpcAtTheBranch) {
    InterpreterTestMachine m;
    // Virtual 0x00400000 maps to physical 0x200000; the entry's odd page,
    // the one after it, is invalid (a miss through the general vector).
    m.cpu.CP0[INDEX_REGISTER] = 1;
    m.cpu.CP0[ENTRYHI_REGISTER] = 0x00400000;
    m.cpu.CP0[ENTRYLO0_REGISTER] = (0x00200000 >> 6) | 0x7;
    m.cpu.CP0[ENTRYLO1_REGISTER] = 0x1;
    m.Load(kProgramAddress, {Cop(0, 16, 0, 0, 2) /* TLBWI */});
    m.Step();
    m.Load(0x80200FFC, {BEQ(0, 0, 5)});
    m.cpu.PROGRAM_COUNTER = 0x00400FFC;
    m.Step();
    ASSERT_EQ(m.cpu.NextInstruction, JUMP);
    m.Step();
    EXPECT_EQ(m.cpu.PROGRAM_COUNTER, GENERAL_EXCEPTION_VECTOR);
    EXPECT_EQ(m.cpu.CP0[EPC_REGISTER], 0x00400FFCu);
    EXPECT_EQ(m.cpu.CP0[BAD_VADDR_REGISTER], 0x00401000u);
    EXPECT_EQ(m.cpu.CP0[CAUSE_REGISTER], EXC_TLBL | CAUSE_BD);
    EXPECT_EQ(m.cpu.NextInstruction, IN_SEQUENCE);
}

// BEQ r0, r0, -1 with a NOP in its delay slot can only be left by an
// interrupt: with interrupts possible the machine skips to the next event,
// without them it reports the loop and ends the CPU thread.
TEST(PermanentLoop, SkipsToTheNextEventWhenAnInterruptCanEndIt) {
    InterpreterTestMachine m;
    m.cpu.CP0[STATUS_REGISTER] = 0xFF01 | STATUS_CU1 | STATUS_FR;
    m.Load(kProgramAddress, {BEQ(0, 0, -1), NOP});
    const int32_t timer = m.cpu.EventTimers.Timer;
    const uint32_t count = m.cpu.CP0[COUNT_REGISTER];
    m.Step();
    EXPECT_EQ(m.cpu.EventTimers.Timer, -1);
    EXPECT_EQ(m.cpu.CP0[COUNT_REGISTER], count + 2 + static_cast<uint32_t>(timer - 2) + 1);
    m.Step();
    // The VI event ran at the end of the jump, back at the branch.
    EXPECT_NE(m.cpu.MiRegs[MI_INTR_REG] & MI_INTR_VI, 0u);
    EXPECT_EQ(m.cpu.PROGRAM_COUNTER, kProgramAddress);
}

TEST(PermanentLoop, WithInterruptsDisabledReportsAndEndsTheThread) {
    InterpreterTestMachine m;
    ErrorCapture errors;
    m.Load(kProgramAddress, {BEQ(0, 0, -1), NOP});
    auto run = [&] { m.Step(); };
    EXPECT_FALSE(ReturnsOnCpuLikeThread(run));
    ASSERT_EQ(errors.Messages().size(), 1u);
    EXPECT_EQ(errors.Messages()[0], "In a permanent loop that cannot be exited. \nEmulation will now stop. \n\nVerify ROM and ROM Settings.");
}

TEST(PermanentLoop, ALoopWhoseDelaySlotChangesItsConditionIsNoPermanentLoop) {
    InterpreterTestMachine m;
    ErrorCapture errors;
    // BNE r2, r0, -1 with "ADDIU r2, r2, -1" in its delay slot counts down
    // (the delay slot runs once more when the branch falls through).
    m.cpu.GPR[2].UDW = 3;
    m.Load(kProgramAddress, {BNE(2, 0, -1), ADDIU(2, 2, -1), NOP});
    auto run = [&] { m.Step(8); };
    EXPECT_TRUE(ReturnsOnCpuLikeThread(run));
    EXPECT_TRUE(errors.Messages().empty());
    EXPECT_EQ(m.cpu.GPR[2].UDW, ~0ull);
    EXPECT_EQ(m.cpu.PROGRAM_COUNTER, kProgramAddress + 8);
}

// Which delay-slot instructions may change a branch's condition registers.
TEST(PermanentLoop, DelaySlotTouchesBranchByWhatTheInstructionWrites) {
    struct Case {
        uint32_t word;
        uint32_t reg1, reg2;
        bool touches;
    };
    const Case cases[] = {
        {NOP, 2, 0, false},
        {ADDIU(2, 0, 1), 2, 0, true},
        {ADDIU(3, 0, 1), 2, 0, false},
        {ADDIU(0, 0, 1), 0, 0, false},
        {R(33, 4, 5, 6), 6, 7, true},      // ADDU writes rd
        {R(33, 4, 5, 6), 4, 5, false},
        {R(24, 2, 3, 0), 2, 3, false},     // MULT writes only HI/LO
        {R(8, 2, 0, 0), 9, 9, true},       // JR: a jump in the delay slot
        {R(12, 0, 0, 0), 9, 9, true},      // SYSCALL
        {LW(7, 1, 0), 7, 0, true},
        {SW(7, 1, 0), 7, 0, false},
        {MFC0(8, 9), 8, 0, true},
        {MTC0(8, 9), 8, 0, false},
        {Cop(0, 16, 0, 0, 2), 1, 1, false},  // TLBWI
        {ERET(), 1, 1, true},
        {MFC1(9, 1), 9, 0, true},
        {MTC1(9, 1), 9, 0, false},
        {J(2, 0), 1, 1, true},
    };
    for (const Case& c : cases) {
        InterpreterTestMachine m;
        m.Write(kProgramAddress + 4, c.word);
        EXPECT_EQ(m.interp->DelaySlotTouchesBranch(kProgramAddress, c.reg1, c.reg2), c.touches)
            << std::hex << "word 0x" << c.word << " regs " << c.reg1 << "," << c.reg2;
    }
    InterpreterTestMachine unreadable;
    EXPECT_TRUE(unreadable.interp->DelaySlotTouchesBranch(0x00001000, 1, 2));
}

TEST(UnknownOpcode, ReportsTheAddressAndEndsTheThread) {
    InterpreterTestMachine m;
    ErrorCapture errors;
    m.Load(kProgramAddress, {NOP, I(24, 0, 0, 0)});  // op 24 (DADDI) is not an r4300i core instruction
    auto run = [&] { m.Step(2); };
    EXPECT_FALSE(ReturnsOnCpuLikeThread(run));
    ASSERT_EQ(errors.Messages().size(), 1u);
    EXPECT_EQ(errors.Messages()[0], "Unhandled R4300i OpCode at: 80001004Stoping Emulation !");
}

TEST(ThreadLoop, RunsUntilAStopRequestEndsTheThread) {
    InterpreterTestMachine m;
    m.Load(kProgramAddress, {ADDIU(2, 2, 1), BEQ(0, 0, -2), NOP});
    m.cpu.CPU_Action.StopRequested = 1;
    m.cpu.CPU_Action.DoSomething = 1;
    auto run = [&] { InterpreterCPU::RunInterpreter(m.interp); };
    EXPECT_FALSE(ReturnsOnCpuLikeThread(run));
    // It stopped at the first completed jump.
    EXPECT_EQ(m.cpu.GPR[2].UDW, 1u);
    EXPECT_EQ(m.cpu.PROGRAM_COUNTER, kProgramAddress);
}

}  // namespace

namespace {

// Code is fetched from memory as it is now: a store over an instruction
// that has not run yet changes what runs, in the page being executed and
// after the TLB instructions have changed the mappings.
TEST(ExecuteOne, RunsInstructionsAsMemoryHoldsThemWhenTheyAreFetched) {
    InterpreterTestMachine m;
    m.cpu.GPR[1].UDW = 0xFFFFFFFF80001000ull;
    m.cpu.GPR[2].UDW = ORI(3, 0, 0x77);
    m.Load(kProgramAddress, {SW(2, 1, 8), NOP, ORI(3, 0, 0x11)});
    m.Step(3);
    EXPECT_EQ(m.cpu.GPR[3].UDW, 0x77u);
}

TEST(ExecuteOne, FetchesFollowATlbMappingWrittenWhileRunning) {
    InterpreterTestMachine m;
    // Virtual page 0x00400000 maps to physical 0x200000, later to 0x300000;
    // the code there sets r3 and returns through r7.
    for (uint32_t physical : {0x80200000u, 0x80300000u}) {
        m.Load(physical, {ORI(3, 0, physical == 0x80200000u ? 0x22 : 0x33), R(8, 7, 0, 0), NOP});
    }
    m.cpu.CP0[INDEX_REGISTER] = 1;
    m.cpu.CP0[ENTRYHI_REGISTER] = 0x00400000;
    m.cpu.CP0[ENTRYLO1_REGISTER] = 0x1;
    m.cpu.GPR[4].UDW = (0x00200000 >> 6) | 0x7;
    m.cpu.GPR[5].UDW = (0x00300000 >> 6) | 0x7;
    m.cpu.GPR[6].UDW = 0x00400000;
    m.cpu.GPR[7].UDW = 0xFFFFFFFF80001010ull;
    const uint32_t TLBWI = Cop(0, 16, 0, 0, 2);
    const uint32_t JR6 = R(8, 6, 0, 0);
    m.Load(kProgramAddress, {MTC0(4, 2), TLBWI, JR6, NOP, MTC0(5, 2), TLBWI, JR6, NOP});
    m.Step(7);
    EXPECT_EQ(m.cpu.GPR[3].UDW, 0x22u);
    EXPECT_EQ(m.cpu.PROGRAM_COUNTER, kProgramAddress + 16);
    m.Step(5);
    EXPECT_EQ(m.cpu.GPR[3].UDW, 0x33u);
}

}  // namespace
