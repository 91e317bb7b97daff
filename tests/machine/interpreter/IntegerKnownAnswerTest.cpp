#include "tests/machine/interpreter/InterpreterTestMachine.h"

using namespace enc;

namespace {

// Results qemu cannot show: the 32-bit operations on registers that do not
// hold a sign-extended word (the core works on the low word), the divides
// that trap or are undefined on the host, and the spec's edge values.
struct AluCase {
    const char* name;
    uint32_t word;
    uint64_t rs, rt;     // registers 1 and 2
    uint64_t rd;         // register 3 afterwards (rt = 3 for immediates)
    uint64_t hi, lo;     // afterwards (start: 0x11, 0x22)
};

const AluCase kCases[] = {
    {"SRA of a non-canonical word", R(3, 0, 2, 3, 4), 0, 0x123456789ABCDEF0, 0xFFFFFFFFF9ABCDEF, 0x11, 0x22},
    {"SRAV uses the low word", R(7, 1, 2, 3), 36, 0x7FFFFFFF80000000, 0xFFFFFFFFF8000000, 0x11, 0x22},
    {"ADDU with r0 sign-extends", R(33, 2, 0, 3), 0, 0x123456789ABCDEF0, 0xFFFFFFFF9ABCDEF0, 0x11, 0x22},
    {"ADDIU of 0 sign-extends", ADDIU(3, 1, 0), 0x00000000FFFFFFFF, 0, 0xFFFFFFFFFFFFFFFF, 0x11, 0x22},
    {"ADD overflows without a trap", R(32, 1, 2, 3), 0x7FFFFFFF, 1, 0xFFFFFFFF80000000, 0x11, 0x22},
    {"DADD overflows without a trap", R(44, 1, 2, 3), 0x7FFFFFFFFFFFFFFF, 1, 0x8000000000000000, 0x11, 0x22},
    {"DSUB overflows without a trap", R(46, 1, 2, 3), 0x8000000000000000, 1, 0x7FFFFFFFFFFFFFFF, 0x11, 0x22},
    {"DIV of -2^31 by -1", R(26, 1, 2, 0), 0xFFFFFFFF80000000, ~0ull, 0, 0, 0xFFFFFFFF80000000},
    {"DDIV of -2^63 by -1", R(30, 1, 2, 0), 0x8000000000000000, ~0ull, 0, 0, 0x8000000000000000},
    {"DIV by zero keeps HI and LO", R(26, 1, 2, 0), 5, 0xFFFFFFFF00000000, 0, 0x11, 0x22},
    {"DIVU by zero keeps HI and LO", R(27, 1, 2, 0), 5, 0, 0, 0x11, 0x22},
    {"DDIV by zero keeps HI and LO", R(30, 1, 2, 0), 5, 0, 0, 0x11, 0x22},
    {"DIV of non-canonical words", R(26, 1, 2, 0), 0x12345678FFFFFFF9, 0x0000000100000002, 0, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFD},
    {"MULT of 0x80000000 by 2", R(24, 1, 2, 0), 0xFFFFFFFF80000000, 2, 0, 0xFFFFFFFFFFFFFFFF, 0},
    {"DMULT of -1 by -1", R(28, 1, 2, 0), ~0ull, ~0ull, 0, 0, 1},
    {"DMULTU of -1 by -1", R(29, 1, 2, 0), ~0ull, ~0ull, 0, 0xFFFFFFFFFFFFFFFE, 1},
    {"DMULT of -2^63 by 2", R(28, 1, 2, 0), 0x8000000000000000, 2, 0, ~0ull, 0},
};

TEST(IntegerKnownAnswers, EdgeResults) {
    for (const AluCase& c : kCases) {
        InterpreterTestMachine m;
        m.cpu.GPR[1].UDW = c.rs;
        m.cpu.GPR[2].UDW = c.rt;
        m.cpu.HI.UDW = 0x11;
        m.cpu.LO.UDW = 0x22;
        m.Load(kProgramAddress, {c.word});
        m.Step();
        EXPECT_EQ(m.cpu.GPR[3].UDW, c.rd) << c.name;
        EXPECT_EQ(m.cpu.HI.UDW, c.hi) << c.name;
        EXPECT_EQ(m.cpu.LO.UDW, c.lo) << c.name;
    }
}

TEST(IntegerKnownAnswers, LoadWordLeftMergesIntoTheLowWordAndSignExtends) {
    InterpreterTestMachine m;
    m.Write(0x80000000, 0x11223344);
    m.cpu.GPR[1].UDW = 0x80000001;
    m.cpu.GPR[2].UDW = 0x00000000AABBCCDD;
    m.Load(kProgramAddress, {I(34, 1, 2, 0)});
    m.Step();
    EXPECT_EQ(m.cpu.GPR[2].UDW, 0x00000000223344DDull);
    m.cpu.GPR[3].UDW = 0;
    m.Write(0x80000000, 0x81223344);
    m.Load(kProgramAddress + 4, {I(34, 1, 3, -1)});
    m.Step();
    EXPECT_EQ(m.cpu.GPR[3].UDW, 0xFFFFFFFF81223344ull);
}

// LUI, ADDI and the loads that skip their access entirely with rt = 0.
TEST(IntegerKnownAnswers, LoadsIntoRegisterZeroDoNotAccessMemory) {
    InterpreterTestMachine m;
    ErrorCapture errors;
    m.cpu.GPR[1].UDW = 0x00001000;  // unmapped: an access would raise a miss
    m.Load(kProgramAddress, {I(32, 1, 0, 0) /* LB */, LW(0, 1, 0), I(39, 1, 0, 0) /* LWU */});
    m.Step(3);
    EXPECT_EQ(m.cpu.PROGRAM_COUNTER, kProgramAddress + 12);
    EXPECT_TRUE(errors.Messages().empty());
}

}  // namespace
