#include "tests/machine/interpreter/InterpreterTestMachine.h"

using namespace enc;

namespace {

// Results qemu cannot show: the 32-bit operations on registers that do not
// hold a sign-extended word (the core works on the low word), the divides
// that trap or are undefined on the host, and the documented edge values.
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

namespace {

// Compiled code calls these handlers alone, after putting the instruction
// word in Opcode: they work on the registers and memory and leave the PC
// and the delay-slot state to their caller.
TEST(HandlersCalledAlone, WorkFromOpcodeAndLeaveTheFlowAlone) {
    InterpreterTestMachine m;
    m.cpu.NextInstruction = DELAY_SLOT;
    const uint32_t pc = m.cpu.PROGRAM_COUNTER;
    m.Write(0x80004000, 0x11223344);
    m.Write(0x80004004, 0x55667788);
    m.cpu.GPR[1].UDW = 0xFFFFFFFF80004000ull;
    m.cpu.GPR[2].UDW = 0x00000000FFFFFFFFull;
    m.cpu.GPR[3].UDW = 3;

    struct Step {
        uint32_t opcode;
        InterpreterCPU::Handler handler;
    };
    const Step steps[] = {
        {I(25, 2, 4, -1), InterpreterCPU::r4300i_DADDIU},         // r4 = 0xFFFFFFFE
        {I(26, 1, 5, 2), InterpreterCPU::r4300i_LDL},             // r5 = 0x33445566778800..
        {I(27, 1, 6, 5), InterpreterCPU::r4300i_LDR},             // r6 low bytes
        {R(28, 2, 3, 0), InterpreterCPU::r4300i_SPECIAL_DMULT},   // 0xFFFFFFFF * 3
        {I(44, 1, 3, 8), InterpreterCPU::r4300i_SDL},             // SDL r3 at +8
        {I(45, 1, 3, 15), InterpreterCPU::r4300i_SDR},            // SDR r3 at +15
    };
    for (const Step& s : steps) {
        m.cpu.Opcode = s.opcode;
        s.handler(m.interp);
    }
    EXPECT_EQ(m.cpu.GPR[4].UDW, 0x00000000FFFFFFFEull);
    EXPECT_EQ(m.cpu.GPR[5].UDW, 0x3344556677880000ull);
    EXPECT_EQ(m.cpu.GPR[6].UDW, 0x0000112233445566ull);
    EXPECT_EQ(m.cpu.HI.UDW, 0u);
    EXPECT_EQ(m.cpu.LO.UDW, 0x2FFFFFFFDull);
    EXPECT_EQ(m.Read(0x80004008), 0u);
    EXPECT_EQ(m.Read(0x8000400C), 3u);
    EXPECT_EQ(m.cpu.PROGRAM_COUNTER, pc);
    EXPECT_EQ(m.cpu.NextInstruction, DELAY_SLOT);

    m.cpu.GPR[7].UDW = 10;
    m.cpu.GPR[8].UDW = 0xFFFFFFFFFFFFFFFDull;
    m.cpu.Opcode = R(30, 7, 8, 0);
    InterpreterCPU::r4300i_SPECIAL_DDIV(m.interp);
    EXPECT_EQ(m.cpu.LO.DW, -3);
    EXPECT_EQ(m.cpu.HI.DW, 1);
    m.cpu.Opcode = R(31, 7, 8, 0);
    InterpreterCPU::r4300i_SPECIAL_DDIVU(m.interp);
    EXPECT_EQ(m.cpu.LO.UDW, 0u);
    EXPECT_EQ(m.cpu.HI.UDW, 10u);
}

}  // namespace
