/*
 * Steps single guest instructions that fault, or that fail without faulting, on fresh interpreting
 * machines and checks what they leave in the CP0 registers, the program counter and the captured
 * error messages. A table supplies setup, instruction word and expected outcome for the trapping
 * cases; the later tests cover the message texts, the accesses that fail quietly, and BREAK.
 * Register 1 serves as the base address and register 2 as the operand or destination. Machine
 * state is set before the first step, because the results depend on it.
 */
#include "tests/machine/interpreter/InterpreterTestMachine.h"

using namespace enc;

namespace {

constexpr uint32_t kUnmapped = 0x00001000;  // no TLB entry maps it

// Each instruction that raises an exception, alone and in a branch's delay
// slot: the vector, Cause, EPC (the branch when in a delay slot, with BD),
// and the instruction's own effect left undone.
struct ExceptionCase {
    const char* name;
    uint32_t word;
    // Runs before the test fills GPR 2 and FPR 2, so values a setup put there would be
    // overwritten.
    void (*setup)(InterpreterTestMachine&);
    uint32_t vector;
    // Given without BD, which the test adds for the delay-slot run. The whole register is
    // compared, so a stray extra bit fails too.
    uint32_t cause;
};

void Nothing(InterpreterTestMachine&) {}
// 0x80004002 is even but no multiple of 4, so offset 0 misaligns a word. LH needs offset 1
// (0x80004003, odd) and LD uses offset 4 (0x80004006, no multiple of 8).
void MisalignedBase(InterpreterTestMachine& m) { m.cpu.GPR[1].UDW = 0x80004002; }
void UnmappedBase(InterpreterTestMachine& m) { m.cpu.GPR[1].UDW = kUnmapped; }
// The machine's constructor enables COP1, so the bit has to be cleared for the coprocessor cases.
void Cop1Off(InterpreterTestMachine& m) { m.cpu.CP0[STATUS_REGISTER] &= ~STATUS_CU1; }

const ExceptionCase kCases[] = {
    {"SYSCALL", SYSCALL(), Nothing, GENERAL_EXCEPTION_VECTOR, EXC_SYSCALL},
    {"LW misaligned", LW(2, 1, 0), MisalignedBase, GENERAL_EXCEPTION_VECTOR, EXC_ADEL},
    {"SW misaligned", SW(2, 1, 0), MisalignedBase, GENERAL_EXCEPTION_VECTOR, EXC_ADES},
    {"LH at an odd address", I(33, 1, 2, 1), MisalignedBase, GENERAL_EXCEPTION_VECTOR, EXC_ADEL},
    {"LD misaligned", I(55, 1, 2, 4), MisalignedBase, GENERAL_EXCEPTION_VECTOR, EXC_ADEL},
    // A load into r0 makes no access, but its address is still checked.
    {"LW into r0 misaligned", LW(0, 1, 0), MisalignedBase, GENERAL_EXCEPTION_VECTOR, EXC_ADEL},
    {"LWU into r0 misaligned", I(39, 1, 0, 0), MisalignedBase, GENERAL_EXCEPTION_VECTOR, EXC_ADEL},
    {"LW unmapped", LW(2, 1, 0), UnmappedBase, TLB_REFILL_VECTOR, EXC_TLBL},
    {"LBU unmapped", I(36, 1, 2, 0), UnmappedBase, TLB_REFILL_VECTOR, EXC_TLBL},
    {"LD unmapped", I(55, 1, 2, 0), UnmappedBase, TLB_REFILL_VECTOR, EXC_TLBL},
    {"MFC1 with COP1 off", MFC1(2, 1), Cop1Off, GENERAL_EXCEPTION_VECTOR, EXC_CPU | CAUSE_CE1},
    {"ADD.S with COP1 off", Fpu(16, 0, 2, 1, 1), Cop1Off, GENERAL_EXCEPTION_VECTOR, EXC_CPU | CAUSE_CE1},
    {"LWC1 with COP1 off", I(49, 1, 2, 0), Cop1Off, GENERAL_EXCEPTION_VECTOR, EXC_CPU | CAUSE_CE1},
};

TEST(Exceptions, EnterTheirVectorWithCauseAndEpc) {
    for (const ExceptionCase& c : kCases) {
        for (bool inDelaySlot : {false, true}) {
            // A new machine for each run keeps the Cause, EPC and EXL of one exception from
            // satisfying the checks of the next.
            InterpreterTestMachine m;
            ErrorCapture errors;
            c.setup(m);
            // The loads, MFC1 and the COP1 cases in the table target register 2, so this marker
            // shows whether a destination was written before the exception.
            m.cpu.GPR[2].UDW = 0x77;
            m.cpu.FPR[2].UDW = 0x77;
            const uint32_t at = inDelaySlot ? kProgramAddress + 4 : kProgramAddress;
            // BEQ r0, r0 is always taken, so in the delay-slot run a jump to 0x80001020
            // (0x80001004 + 7 * 4) is pending when the exception strikes.
            m.Load(kProgramAddress, {inDelaySlot ? BEQ(0, 0, 7) : c.word, c.word});
            m.Step(inDelaySlot ? 2 : 1);
            const std::string what = std::string(c.name) + (inDelaySlot ? " in a delay slot" : "");
            EXPECT_EQ(m.cpu.PROGRAM_COUNTER, c.vector) << what;
            // The pending jump must be dropped, or execution would leave the vector for the branch
            // target.
            EXPECT_EQ(m.cpu.NextInstruction, IN_SEQUENCE) << what;
            EXPECT_EQ(m.cpu.CP0[CAUSE_REGISTER], c.cause | (inDelaySlot ? CAUSE_BD : 0)) << what;
            // Both runs expect 0x80001000: alone, the faulting instruction sits there; in the
            // delay slot, the branch does.
            EXPECT_EQ(m.cpu.CP0[EPC_REGISTER], inDelaySlot ? kProgramAddress : at) << what;
            EXPECT_NE(m.cpu.CP0[STATUS_REGISTER] & STATUS_EXL, 0u) << what;
            EXPECT_EQ(m.cpu.GPR[2].UDW, 0x77u) << what;
            EXPECT_EQ(m.cpu.FPR[2].UDW, 0x77u) << what;
        }
    }
}

TEST(Exceptions, AddressErrorsReportAndRecordTheBadAddress) {
    InterpreterTestMachine m;
    ErrorCapture errors;
    // Base 0x80004001 plus offset 2 gives 0x80004003: BadVAddr must hold the computed address, not
    // the base.
    m.cpu.GPR[1].UDW = 0x80004001;
    m.Load(kProgramAddress, {SW(2, 1, 2)});
    m.Step();
    EXPECT_EQ(m.cpu.CP0[BAD_VADDR_REGISTER], 0x80004003u);
    ASSERT_FALSE(errors.Messages().empty());
    EXPECT_EQ(errors.Messages()[0], "AddressError");
}

TEST(Exceptions, FailedLoadsShowTheirMessage) {
    struct Case {
        uint32_t op;
        const char* message;  // null: none
    };
    // Op 48 (LL) reports under the name LW, while 32 (LB) and 55 (LD) stay silent. The number is
    // kUnmapped in hex without a prefix.
    const Case cases[] = {
        {35, "LW TLB: 1000"}, {39, "LWU TLB: 1000"}, {33, "LH TLB: 1000"}, {37, "LHU TLB: 1000"},
        {36, "LBU TLB: 1000"}, {48, "LW TLB: 1000"}, {49, "LWC1 TLB: 1000"}, {32, nullptr}, {55, nullptr},
    };
    for (const Case& c : cases) {
        InterpreterTestMachine m;
        ErrorCapture errors;
        m.cpu.GPR[1].UDW = kUnmapped;
        m.Load(kProgramAddress, {I(c.op, 1, 2, 0)});
        m.Step();
        // Checked for the silent loads as well: a missing message does not mean a missing
        // exception.
        EXPECT_EQ(m.cpu.PROGRAM_COUNTER, TLB_REFILL_VECTOR) << "op " << c.op;
        if (c.message == nullptr) {
            EXPECT_TRUE(errors.Messages().empty()) << "op " << c.op;
        } else {
            // ASSERT leaves the test when the count is wrong, so the index below cannot run past
            // the list.
            ASSERT_EQ(errors.Messages().size(), 1u) << "op " << c.op;
            EXPECT_EQ(errors.Messages()[0], c.message);
        }
    }
}

// Stores, the unaligned forms and loads into r0 that cannot reach memory
// raise nothing and go on with the next instruction.
TEST(Exceptions, FailedStoresAndUnalignedAccessesGoOnQuietly) {
    // SB, SH, SW and SD come first, then the left and right forms: LWL, LWR, SWL, SWR, LDL, LDR,
    // SDL, SDR.
    const uint32_t ops[] = {40, 41, 43, 63, 34, 38, 42, 46, 26, 27, 44, 45};
    for (uint32_t op : ops) {
        InterpreterTestMachine m;
        ErrorCapture errors;
        m.cpu.GPR[1].UDW = kUnmapped;
        // For the four unaligned loads this is the destination, which a failed access must leave
        // as it was; for the stores it is only the source.
        m.cpu.GPR[2].UDW = 0x55;
        m.Load(kProgramAddress, {I(op, 1, 2, 0)});
        m.Step();
        EXPECT_EQ(m.cpu.PROGRAM_COUNTER, kProgramAddress + 4) << "op " << op;
        EXPECT_EQ(m.cpu.GPR[2].UDW, 0x55u) << "op " << op;
        EXPECT_TRUE(errors.Messages().empty()) << "op " << op;
    }
    InterpreterTestMachine m;
    m.cpu.GPR[1].UDW = kUnmapped;
    // LW and LB into r0 run back to back; had either one trapped, the PC would not end at +8.
    m.Load(kProgramAddress, {LW(0, 1, 0), I(32, 1, 0, 0)});
    m.Step(2);
    EXPECT_EQ(m.cpu.PROGRAM_COUNTER, kProgramAddress + 8);
}

TEST(Exceptions, StoreConditionalThatCannotStoreReports) {
    InterpreterTestMachine m;
    ErrorCapture errors;
    // Store conditional only attempts its store while LLBit is set; with it clear the unmapped
    // address would not be reached.
    m.cpu.LLBit = 1;
    m.cpu.GPR[1].UDW = kUnmapped;
    m.Load(kProgramAddress, {I(56, 1, 2, 0)});
    m.Step();
    EXPECT_EQ(m.cpu.PROGRAM_COUNTER, kProgramAddress + 4);
    ASSERT_EQ(errors.Messages().size(), 1u);
    EXPECT_EQ(errors.Messages()[0], "SW TLB: 1000");
    // Register 2 holds 1, the value SC gives for success, even though the store could not be made.
    EXPECT_EQ(m.cpu.GPR[2].UW[0], 1u);
}

TEST(Exceptions, BreakWaitsForTheNextEventInsteadOfTrapping) {
    InterpreterTestMachine m;
    // BREAK is at +0 and the branch at +8 with its delay slot at +12, so the jump to +16 completes
    // on the fourth step.
    m.Load(kProgramAddress, {BREAK(), NOP, BEQ(0, 0, 1), NOP, NOP});
    m.Step();
    EXPECT_EQ(m.cpu.WaitMode, 1u);
    EXPECT_EQ(m.cpu.PROGRAM_COUNTER, kProgramAddress + 4);
    m.Step();
    // The constructor armed the timer 1000000 cycles ahead and a plain instruction takes 2, so a
    // negative Timer after two steps means the wait skipped the remaining time.
    EXPECT_LT(m.cpu.EventTimers.Timer, 0);
    // The next completed jump runs the VI event, which ends the wait.
    m.Step(2);
    EXPECT_EQ(m.cpu.WaitMode, 0u);
    EXPECT_NE(m.cpu.MiRegs[MI_INTR_REG] & MI_INTR_VI, 0u);
}

}  // namespace
