/*
 * Runs encoded COP0 instructions on the interpreter and checks the system registers they leave
 * behind. A test sets registers directly, loads instruction words at the program address, steps
 * over them and compares. The move tests go through RunMtc0 and cover masking, timer rearming and
 * refused registers; the later ones run ERET and the TLB instructions, some as short sequences
 * whose steps depend on each other. Loading code does not move the program counter, so a follow-up
 * instruction is loaded at the address the last step reached.
 */
#include "tests/machine/interpreter/InterpreterTestMachine.h"

using namespace enc;

namespace {

// Returns what the register holds after the step, which can differ from the value passed when the
// register masks it. The code goes to kProgramAddress, so the program counter must still be there:
// call it once on a new machine. It overwrites GPR 8.
uint32_t RunMtc0(InterpreterTestMachine& m, uint32_t reg, uint32_t value) {
    m.cpu.GPR[8].UDW = 0xFFFFFFFF00000000ull | value;  // only the low word counts
    m.Load(kProgramAddress, {MTC0(8, reg)});
    m.Step();
    return m.cpu.CP0[reg];
}

TEST(Cop0Moves, MtcStoresPlainRegistersAndMfcSignExtends) {
    // Context, Count, Compare, Status and Cause (4, 9 and 11 to 13) are left out because writing
    // them masks the value or has further effects; they have their own tests below.
    for (uint32_t reg : {0u, 2u, 3u, 5u, 6u, 10u, 14u, 16u, 18u, 19u, 28u, 29u, 30u}) {
        InterpreterTestMachine m;
        EXPECT_EQ(RunMtc0(m, reg, 0x89ABCDEF), 0x89ABCDEFu) << "COP0 " << reg;
        m.Load(kProgramAddress + 4, {MFC0(9, reg)});
        m.Step();
        EXPECT_EQ(m.cpu.GPR[9].UDW, 0xFFFFFFFF89ABCDEFull) << "COP0 " << reg;
    }
}

TEST(Cop0Moves, ContextKeepsOnlyItsPageTableBase) {
    InterpreterTestMachine m;
    // Only the top nine bits are kept, so 0x12345678 is stored as 0x12000000.
    EXPECT_EQ(RunMtc0(m, CONTEXT_REGISTER, 0x12345678), 0x12345678u & 0xFF800000u);
}

TEST(Cop0Moves, CauseWriteClearsOnlyTheSoftwareAndHighBits) {
    InterpreterTestMachine m;
    m.cpu.CP0[CAUSE_REGISTER] = 0xFFFFFFFF;
    // The written value is not copied in. It has bits 9 and 28 set, yet both end up 0: the write
    // clears bits 8, 9 and 28 to 31 and leaves all other bits as they were.
    EXPECT_EQ(RunMtc0(m, CAUSE_REGISTER, 0x12345678), 0x0FFFFCFFu);
}

TEST(Cop0Moves, CompareWriteClearsTheTimerInterruptAndRearmsTheTimer) {
    InterpreterTestMachine m;
    m.cpu.CP0[FAKE_CAUSE_REGISTER] = CAUSE_IP7 | CAUSE_IP2;
    m.cpu.CP0[COUNT_REGISTER] = 1000;
    // Compare - Count = 5000 cycles, counted from the end of the MTC0.
    RunMtc0(m, COMPARE_REGISTER, 1002 + 5000);
    EXPECT_EQ(m.cpu.CP0[FAKE_CAUSE_REGISTER], CAUSE_IP2);
    EXPECT_EQ(m.cpu.EventTimers.NextEventKind, CompareTimer);
    EXPECT_EQ(m.cpu.EventTimers.Timer, 5000);
}

TEST(Cop0Moves, CountWriteRearmsTheCompareTimer) {
    InterpreterTestMachine m;
    m.cpu.CP0[COMPARE_REGISTER] = 3000;
    RunMtc0(m, COUNT_REGISTER, 1000);
    // The written Count stands as it is, without the cycles of the MTC0 added, so the timer is
    // 3000 - 1000 = 2000.
    EXPECT_EQ(m.cpu.CP0[COUNT_REGISTER], 1000u);
    EXPECT_EQ(m.cpu.EventTimers.NextEventKind, CompareTimer);
    EXPECT_EQ(m.cpu.EventTimers.Timer, 2000);
}

TEST(Cop0Moves, StatusWriteRebuildsTheFpuLayoutAndChecksInterrupts) {
    InterpreterTestMachine m;
    // The machine starts with FR set, where single register 1 has a slot of its own. After FR is
    // cleared it must point to the upper half of register 0.
    ASSERT_EQ(m.cpu.FPRFloatLocation[1], &m.cpu.FPR[1].F[0]);
    m.cpu.MiRegs[MI_INTR_REG] = MI_INTR_VI;
    m.cpu.MiRegs[MI_INTR_MASK_REG] = MI_INTR_VI;
    RunMtc0(m, STATUS_REGISTER, STATUS_CU1 | 0x0401);  // FR clear, IE, IM2
    EXPECT_EQ(m.cpu.FPRFloatLocation[1], &m.cpu.FPR[0].F[1]);
    EXPECT_NE(m.cpu.CP0[FAKE_CAUSE_REGISTER] & CAUSE_IP2, 0u);
    // The interrupt is only flagged at this point; the step ends before it is taken.
    EXPECT_EQ(m.cpu.CPU_Action.InterruptPending, 1u);
    EXPECT_EQ(m.cpu.CPU_Action.DoSomething, 1u);
}

TEST(Cop0Moves, UnsupportedRegistersStopTheMachine) {
    for (uint32_t reg : {1u, 7u, 8u, 15u, 17u, 20u, 27u, 31u}) {
        InterpreterTestMachine m;
        ErrorCapture errors;
        m.cpu.GPR[8].UDW = 5;
        m.Load(kProgramAddress, {MTC0(8, reg)});
        auto run = [&] { m.Step(); };
        // The error path does not return to its caller, so the step runs on a separate thread and
        // the helper reports false. The message is compared letter by letter, its spelling
        // included, and holds the address of the MTC0.
        EXPECT_FALSE(ReturnsOnCpuLikeThread(run)) << "COP0 " << reg;
        ASSERT_EQ(errors.Messages().size(), 1u);
        EXPECT_EQ(errors.Messages()[0], "Unhandled R4300i OpCode at: 80001000Stoping Emulation !");
    }
}

TEST(Eret, ReturnsToEpcOrErrorEpcAndClearsTheirLevel) {
    struct Case {
        uint32_t status, target, statusAfter;
    };
    // ERL comes first when both levels are set: the return goes to ErrorEPC and only ERL is
    // cleared, so EXL remains for a later ERET.
    const Case cases[] = {
        {STATUS_EXL | STATUS_IE, 0x80002000, STATUS_IE},
        {STATUS_ERL | STATUS_EXL, 0x80003000, STATUS_EXL},
    };
    for (const Case& c : cases) {
        InterpreterTestMachine m;
        m.cpu.CP0[STATUS_REGISTER] = c.status;
        m.cpu.CP0[EPC_REGISTER] = 0x80002000;
        m.cpu.CP0[ERROREPC_REGISTER] = 0x80003000;
        m.cpu.LLBit = 1;
        m.Load(kProgramAddress, {ERET()});
        m.Step();
        EXPECT_EQ(m.cpu.PROGRAM_COUNTER, c.target);
        EXPECT_EQ(m.cpu.CP0[STATUS_REGISTER], c.statusAfter);
        EXPECT_EQ(m.cpu.LLBit, 0u);
    }
}

// The ERET's own jump serves the pending action: the interrupt is taken
// with the return address as EPC.
TEST(Eret, AnInterruptHeldBackByExlIsTakenOnReturn) {
    InterpreterTestMachine m;
    // 0x8000 is the mask bit for IP7. With IE on and IP7 already pending, EXL is the only thing
    // that holds the interrupt back.
    m.cpu.CP0[STATUS_REGISTER] = STATUS_EXL | STATUS_IE | 0x8000;
    m.cpu.CP0[FAKE_CAUSE_REGISTER] = CAUSE_IP7;
    m.cpu.CP0[EPC_REGISTER] = 0x80002000;
    m.Load(kProgramAddress, {ERET()});
    m.Step();
    EXPECT_EQ(m.cpu.PROGRAM_COUNTER, GENERAL_EXCEPTION_VECTOR);
    EXPECT_EQ(m.cpu.CP0[EPC_REGISTER], 0x80002000u);
    // The test set IP7 in the fake Cause only; the real Cause receives it, with the exception
    // code, when the exception is entered.
    EXPECT_EQ(m.cpu.CP0[CAUSE_REGISTER], CAUSE_IP7 | EXC_INT);
    EXPECT_EQ(m.cpu.CPU_Action.InterruptPending, 0u);
}

// SC after ERET finds the link broken: nothing is stored and rt becomes 0,
// its high word included, so that a retry loop testing rt sees the failure.
TEST(Eret, StoreConditionalAfterEretStoresNothing) {
    InterpreterTestMachine m;
    m.cpu.CP0[STATUS_REGISTER] |= STATUS_EXL;
    // ERET has no delay slot, so returning to the third word makes the SC the next instruction
    // executed.
    m.cpu.CP0[EPC_REGISTER] = kProgramAddress + 8;
    m.cpu.GPR[1].UDW = 0x80004000;
    m.cpu.GPR[2].UDW = 0x1234567800000055ull;
    m.Write(0x80004000, 0xAAAAAAAA);
    m.Load(kProgramAddress, {I(48, 1, 3, 0) /* LL */, ERET(), I(56, 1, 2, 0) /* SC */});
    m.Step(3);
    EXPECT_EQ(m.Read(0x80004000), 0xAAAAAAAAu);
    EXPECT_EQ(m.cpu.GPR[2].UDW, 0u);

    // Without the ERET the pair stores and reports success.
    InterpreterTestMachine n;
    n.cpu.GPR[1].UDW = 0x80004000;
    n.cpu.GPR[2].UDW = 0x55;
    n.Load(kProgramAddress, {I(48, 1, 3, 0), I(56, 1, 2, 0)});
    n.Step(2);
    EXPECT_EQ(n.Read(0x80004000), 0x55u);
    EXPECT_EQ(n.cpu.GPR[2].UDW, 1u);
    // The link address is the physical one, without the segment bits of 0x80004000.
    EXPECT_EQ(n.cpu.LLAddr, 0x4000u);
}

// TLBWI writes the entry Index names, TLBP finds it again, TLBR reads it
// back into the COP0 registers, and the new mapping serves loads.
TEST(TlbInstructions, WriteProbeAndReadAnEntry) {
    InterpreterTestMachine m;
    m.cpu.CP0[INDEX_REGISTER] = 5;
    m.cpu.CP0[ENTRYHI_REGISTER] = 0x00400000;
    m.cpu.CP0[PAGE_MASK_REGISTER] = 0;
    // EntryLo holds the physical address shifted right by 6, so 0x00200000 becomes 0x8000 and the
    // flags make it 0x8007. The odd page below is not valid, but it carries G as well, because an
    // entry is global only if both halves say so.
    m.cpu.CP0[ENTRYLO0_REGISTER] = (0x00200000 >> 6) | 0x6 | 0x1;  // physical 2 MB, D, V, G
    m.cpu.CP0[ENTRYLO1_REGISTER] = 0x1;
    m.Write(0x80200010, 0xCAFEF00D);
    m.cpu.GPR[1].UDW = 0x00400000;
    m.Load(kProgramAddress, {Cop(0, 16, 0, 0, 2) /* TLBWI */, LW(2, 1, 0x10), Cop(0, 16, 0, 0, 8) /* TLBP */});
    m.Step(3);
    // The load from 0x00400010 is mapped to physical 0x00200010, the word written above through
    // 0x80200010.
    EXPECT_EQ(m.cpu.GPR[2].UDW, 0xFFFFFFFFCAFEF00Dull);
    EXPECT_EQ(m.cpu.CP0[INDEX_REGISTER], 5u);

    // Cleared so that the values checked below can only come from the TLB entry. Index still names
    // entry 5 after the probe, and TLBR uses it.
    m.cpu.CP0[ENTRYHI_REGISTER] = 0;
    m.cpu.CP0[ENTRYLO0_REGISTER] = 0;
    m.Load(kProgramAddress + 12, {Cop(0, 16, 0, 0, 1) /* TLBR */});
    m.Step();
    EXPECT_EQ(m.cpu.CP0[ENTRYHI_REGISTER] & 0xFFFFE000, 0x00400000u);
    // Bit 0, the global flag, is left out of the comparison.
    EXPECT_EQ(m.cpu.CP0[ENTRYLO0_REGISTER] & ~1u, ((0x00200000 >> 6) | 0x6) & ~1u);
}

TEST(TlbInstructions, WriteRandomUsesRandom) {
    InterpreterTestMachine m;
    m.cpu.CP0[WIRED_REGISTER] = 0;
    m.cpu.CP0[RANDOM_REGISTER] = 10;  // 9 when TLBWR runs
    m.cpu.CP0[ENTRYHI_REGISTER] = 0x00600000;
    m.cpu.CP0[ENTRYLO0_REGISTER] = (0x00300000 >> 6) | 0x7;
    m.cpu.CP0[ENTRYLO1_REGISTER] = 0x1;
    m.Load(kProgramAddress, {Cop(0, 16, 0, 0, 6) /* TLBWR */});
    m.Step();
    // Random drops by one before TLBWR uses it, so the entry goes to slot 9 and not 10. With Wired
    // at 0, slot 9 is open to random writes.
    EXPECT_EQ(m.mem.TlbEntries[9].EntryHi & 0xFFFFE000, 0x00600000u);
    EXPECT_NE(m.mem.TlbEntries[9].EntryDefined, 0u);
}

}  // namespace
