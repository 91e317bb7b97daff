/*
 * Checks COP1 results, rounding and register layout against fixed answers by running encoded
 * instructions on the interpreter. CTC1 to the FCSR sets the machine's RoundingControl, which
 * later operations obey. Tests that depend on the host FPU mode run on a separate thread and call
 * PrepareHostFpu there first. SetFcsr works at the fixed program address and SingleResult at the
 * current program counter, so a test that changes the rounding again has to move the counter back
 * first.
 */
#include "platform/FpuControl.h"
#include "tests/machine/interpreter/FloatBits.h"
#include "tests/machine/interpreter/InterpreterTestMachine.h"

using namespace enc;

namespace {

constexpr uint32_t S = 16, D = 17;
constexpr uint32_t ADD = 0, ROUND_W = 12, CEIL_W = 14, FLOOR_W = 15, CVT_W = 36;

// The program counter must be at kProgramAddress when this is called, since the step runs whatever
// the counter points to. It overwrites GPR 9.
void SetFcsr(InterpreterTestMachine& m, uint32_t value) {
    m.cpu.GPR[9].UDW = value;
    m.Load(kProgramAddress, {CTC1(9, 31)});
    m.Step();
}

// Runs one COP1 operation on singles in f2 (and f4) into f6.
uint32_t SingleResult(InterpreterTestMachine& m, uint32_t funct, float fs, float ft = 0) {
    m.cpu.FPR[2].UDW = FloatBits(fs);
    m.cpu.FPR[4].UDW = FloatBits(ft);
    // Loading at the current counter lets calls follow one another without a reset.
    const uint32_t pc = m.cpu.PROGRAM_COUNTER;
    m.Load(pc, {Fpu(S, funct, 6, 2, 4)});
    m.Step();
    // Returns the raw bits, because the result is a float for arithmetic and an integer for
    // conversions; the caller picks the reading.
    return m.cpu.FPR[6].UW[0];
}

TEST(Cop1KnownAnswers, Ctc1SetsTheRoundingOfWhatFollows) {
    InterpreterTestMachine m;
    auto run = [&] {
        m.interp->PrepareHostFpu();
        SetFcsr(m, 1);  // toward zero
        EXPECT_EQ(m.interp->RoundingControl, 0x300u);
        // The exact sum lies between 1 and the next single, 1 + 2^-23. Rounding toward zero
        // therefore gives 1, while rounding up gives the next single in the second block.
        EXPECT_EQ(AsFloat(SingleResult(m, ADD, 1.0f, 0x1p-30f)), 1.0f);
        EXPECT_EQ(static_cast<int32_t>(SingleResult(m, CVT_W, 2.7f)), 2);
        m.cpu.PROGRAM_COUNTER = kProgramAddress;
        SetFcsr(m, 2);  // up
        EXPECT_EQ(m.interp->RoundingControl, 0x200u);
        EXPECT_EQ(AsFloat(SingleResult(m, ADD, 1.0f, 0x1p-30f)), 1.0f + 0x1p-23f);
        EXPECT_EQ(static_cast<int32_t>(SingleResult(m, CVT_W, 2.1f)), 3);
        m.cpu.PROGRAM_COUNTER = kProgramAddress;
        SetFcsr(m, 3);  // down
        EXPECT_EQ(m.interp->RoundingControl, 0x100u);
        // The fixed directions do not depend on FCSR.
        EXPECT_EQ(static_cast<int32_t>(SingleResult(m, CEIL_W, -2.5f)), -2);
        EXPECT_EQ(static_cast<int32_t>(SingleResult(m, FLOOR_W, -2.5f)), -3);
        // ROUND.W takes ties to the even integer, so 2.5 gives 2 and 3.5 gives 4, even though the
        // current mode rounds down.
        EXPECT_EQ(static_cast<int32_t>(SingleResult(m, ROUND_W, 2.5f)), 2);
        EXPECT_EQ(static_cast<int32_t>(SingleResult(m, ROUND_W, 3.5f)), 4);
    };
    EXPECT_TRUE(ReturnsOnCpuLikeThread(run));
}

// Two machines decoding at once each keep the rounding their own game set.
TEST(Cop1KnownAnswers, RoundingControlBelongsToEachMachine) {
    InterpreterTestMachine up, nearest;
    auto run = [&] {
        up.interp->PrepareHostFpu();
        SetFcsr(up, 2);
        EXPECT_EQ(nearest.interp->RoundingControl, 0u);
        // The two machines alternate on one thread, so a host mode left behind by the other
        // machine's operation would show up as 3 here or as 2 on the next line.
        EXPECT_EQ(static_cast<int32_t>(SingleResult(nearest, CVT_W, 2.1f)), 2);
        EXPECT_EQ(static_cast<int32_t>(SingleResult(up, CVT_W, 2.1f)), 3);
        EXPECT_EQ(static_cast<int32_t>(SingleResult(nearest, CVT_W, 2.1f)), 2);
    };
    EXPECT_TRUE(ReturnsOnCpuLikeThread(run));
}

// A save state's FCSR does not set the rounding: only a CTC1 does.
TEST(Cop1KnownAnswers, RoundingControlStartsAtNearestWhateverFcsrHolds) {
    InterpreterTestMachine m;
    auto run = [&] {
        m.interp->PrepareHostFpu();
        // Stored directly, past CTC1, so 2.7 still rounds to the nearest integer, 3. The CTC1
        // below writes the same value 3 and only then does the result become 2.
        m.cpu.FPCR[FPCR_FCSR] = 3;  // down, as a save state may hold it
        EXPECT_EQ(m.interp->RoundingControl, 0u);
        EXPECT_EQ(static_cast<int32_t>(SingleResult(m, CVT_W, 2.7f)), 3);
        m.cpu.PROGRAM_COUNTER = kProgramAddress;
        SetFcsr(m, 3);
        EXPECT_EQ(static_cast<int32_t>(SingleResult(m, CVT_W, 2.7f)), 2);
    };
    EXPECT_TRUE(ReturnsOnCpuLikeThread(run));
}

TEST(Cop1KnownAnswers, ConversionsOfNanAndOutOfRangeGiveTheIntegerIndefinite) {
    InterpreterTestMachine m;
    auto run = [&] {
        m.interp->PrepareHostFpu();
        // 3e9 is above the largest signed word, 2147483647. The result does not saturate by sign:
        // too large, too small and NaN all give the same pattern.
        EXPECT_EQ(SingleResult(m, CVT_W, 3e9f), 0x80000000u);
        EXPECT_EQ(SingleResult(m, CVT_W, -3e9f), 0x80000000u);
        EXPECT_EQ(SingleResult(m, CVT_W, AsFloat(0x7FC00000)), 0x80000000u);
        m.cpu.FPR[2].D = 1e300;
        m.Load(m.cpu.PROGRAM_COUNTER, {Fpu(D, 37 /* CVT.L */, 6, 2)});
        m.Step();
        EXPECT_EQ(m.cpu.FPR[6].UDW, 0x8000000000000000ull);
    };
    EXPECT_TRUE(ReturnsOnCpuLikeThread(run));
}

TEST(Cop1KnownAnswers, CompareConditionsWithNan) {
    struct Case {
        uint32_t fmt, cond;
        double a, b;
        bool set;
    };
    // The low three condition bits ask for unordered, equal and less, and the compare is true if
    // one that is asked for holds. NGE is 13, binary 1101, which includes unordered, so a NaN
    // makes it true. SEQ is 10, binary 1010, and asks only for equal, which a NaN is not, even
    // against itself.
    const double nan = __builtin_nan("");
    const Case cases[] = {
        {S, 2 /* EQ */, nan, 1.0, false}, {S, 1 /* UN */, nan, 1.0, true}, {D, 6 /* OLE */, 1.0, 1.0, true},
        {D, 10 /* SEQ */, nan, nan, false}, {D, 13 /* NGE */, nan, 0.0, true}, {S, 4 /* OLT */, -1.0, 1.0, true},
        {S, 0 /* F */, 1.0, 1.0, false}, {D, 7 /* ULE */, 2.0, 1.0, false},
    };
    for (const Case& c : cases) {
        InterpreterTestMachine m;
        // The condition bit starts as the opposite of the expected answer, so a compare that
        // leaves it untouched fails.
        m.cpu.FPCR[FPCR_FCSR] = c.set ? 0 : 0x800000;
        if (c.fmt == S) {
            m.cpu.FPR[2].UDW = FloatBits(static_cast<float>(c.a));
            m.cpu.FPR[4].UDW = FloatBits(static_cast<float>(c.b));
        } else {
            m.cpu.FPR[2].D = c.a;
            m.cpu.FPR[4].D = c.b;
        }
        m.Load(kProgramAddress, {Fpu(c.fmt, 48 + c.cond, 0, 2, 4)});
        m.Step();
        EXPECT_EQ((m.cpu.FPCR[FPCR_FCSR] & 0x800000) != 0, c.set) << "cond " << c.cond << " fmt " << c.fmt;
    }
}

TEST(Cop1KnownAnswers, RegisterLayoutFollowsStatusFr) {
    InterpreterTestMachine fr0;
    fr0.cpu.CP0[STATUS_REGISTER] = STATUS_CU1;
    // Status was stored directly and not through MTC0, so the register locations have to be
    // rebuilt by hand.
    fr0.cpu.SetFpuLocations();
    fr0.cpu.FPR[0].UDW = 0x1111111122222222ull;
    fr0.cpu.GPR[8].UDW = 0x33333333;
    fr0.Load(kProgramAddress, {MTC1(8, 1), DMFC1(9, 0)});
    fr0.Step(2);
    // With FR clear, f1 is the upper half of register 0, so the MTC1 replaces 0x11111111 there.
    // With FR set, as in the second machine, f1 is a register of its own and register 0 stays
    // whole.
    EXPECT_EQ(fr0.cpu.GPR[9].UDW, 0x3333333322222222ull);

    InterpreterTestMachine fr1;
    fr1.cpu.FPR[0].UDW = 0x1111111122222222ull;
    fr1.cpu.GPR[8].UDW = 0x33333333;
    fr1.Load(kProgramAddress, {MTC1(8, 1), DMFC1(9, 0)});
    fr1.Step(2);
    EXPECT_EQ(fr1.cpu.GPR[9].UDW, 0x1111111122222222ull);
    EXPECT_EQ(fr1.cpu.FPR[1].UW[0], 0x33333333u);
}

TEST(Cop1KnownAnswers, ControlWordsOtherThanRevisionAndFcsrAreIgnored) {
    InterpreterTestMachine m;
    m.cpu.GPR[9].UDW = 0x1234;
    m.cpu.FPCR[5] = 0x5555;
    // GPR 9 and control word 5 hold different values, so a transfer in either direction would be
    // seen. The last instruction reads the revision word, which does answer.
    m.Load(kProgramAddress, {CFC1(9, 5), CTC1(9, 5), CFC1(10, 0)});
    m.Step(3);
    EXPECT_EQ(m.cpu.GPR[9].UDW, 0x1234u);
    EXPECT_EQ(m.cpu.FPCR[5], 0x5555u);
    EXPECT_EQ(m.cpu.GPR[10].UDW, 0x511u);
}

TEST(Cop1KnownAnswers, TheInterpreterThreadComputesInDoublePrecision) {
    InterpreterTestMachine m;
    X87Precision seen = X87Precision::Extended;
    auto run = [&] {
        // Starting from extended precision means that only PrepareHostFpu can have set double. The
        // setting belongs to the thread, so it is read back inside the same run.
        SetX87Precision(X87Precision::Extended);
        m.interp->PrepareHostFpu();
        seen = GetX87Precision();
    };
    EXPECT_TRUE(ReturnsOnCpuLikeThread(run));
    EXPECT_EQ(seen, X87Precision::Double);
}

}  // namespace
