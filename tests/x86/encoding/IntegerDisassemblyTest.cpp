// Every integer, move, shift and branch operation, with each register and
// the immediate, displacement and SIB shapes, as objdump decodes it.
#include <gtest/gtest.h>

#include "tests/x86/encoding/Disassembly.h"
#include "x86/Emitter.h"

namespace {

// The absolute address used as the variable. Nothing is read from it, because the code is only
// disassembled and not run.
constexpr uint32_t kVar = 0x12345678;
// How objdump writes a memory operand that has an address and no register: with a segment prefix
// in place of brackets. The scaled-index test needs the number alone and cuts off the first three
// characters.
const std::string kVarText = "ds:0x12345678";
// Register numbers as X() takes them; 7 is EBP and 8 is ESP, the two with special meanings in
// addresses.
const int kAll[] = {1, 2, 3, 4, 5, 6, 7, 8};
// EAX, EBX, ECX and EDX, the registers whose low byte can be named in 32-bit code.
const int kByteRegs[] = {1, 2, 3, 4};
// Bases for addresses without a displacement. There, EBP's code stands for a bare 32-bit address
// and ESP's code announces a SIB byte, so neither can be used directly.
const int kPlainBases[] = {1, 2, 3, 4, 5, 6};     // no EBP, no ESP
// A displacement makes EBP an ordinary base, while ESP would still need a SIB byte. The
// register-pair test also takes its index registers from this list, where ESP is excluded because
// its code means no index.
const int kDispBases[] = {1, 2, 3, 4, 5, 6, 7};   // no ESP
// Zero, the values on both sides of each signed byte limit, and one that needs all 32 bits. Tests
// convert them to uint32_t, so -129 is passed on and expected as 0xffffff7f.
const int32_t kImmediates[] = {-129, -128, 0, 127, 128, 0x12345678};

// Picks the spelling of a register for an operand width; widths other than 8 and 16 give the
// 32-bit name. For width 8 the register must be 1 to 4, and the loops skip the rest before calling
// it.
std::string Name(int width, int reg) { return width == 8 ? R8(reg) : width == 16 ? R16(reg) : R32(reg); }

using RegRegFn = void (*)(EmitterContext&, X86Reg, X86Reg);
using RegFn = void (*)(EmitterContext&, X86Reg);
using ConstRegFn = void (*)(EmitterContext&, uint32_t, X86Reg);
using VarRegFn = void (*)(EmitterContext&, uint32_t, X86Reg);
using RegVarFn = void (*)(EmitterContext&, X86Reg, uint32_t);
using ConstVarFn = void (*)(EmitterContext&, uint32_t, uint32_t);
using VarFn = void (*)(EmitterContext&, uint32_t);

// {d} destination, {s} source
struct RegRegCase { const char* name; RegRegFn fn; const char* pattern; int width; };
// The functions take the source first and the destination second, while Intel syntax puts the
// destination first. The width selects the register names only; it is not passed to the function.
const RegRegCase kRegReg[] = {
    {"AdcX86RegToX86Reg", AdcX86RegToX86Reg, "adc {d},{s}", 32},
    {"AddX86RegToX86Reg", AddX86RegToX86Reg, "add {d},{s}", 32},
    {"AndX86RegToX86Reg", AndX86RegToX86Reg, "and {d},{s}", 32},
    {"AndX86RegHalfToX86RegHalf", AndX86RegHalfToX86RegHalf, "and {d},{s}", 16},
    {"CompX86RegToX86Reg", CompX86RegToX86Reg, "cmp {d},{s}", 32},
    {"OrX86RegToX86Reg", OrX86RegToX86Reg, "or {d},{s}", 32},
    {"SbbX86RegToX86Reg", SbbX86RegToX86Reg, "sbb {d},{s}", 32},
    {"SubX86RegToX86Reg", SubX86RegToX86Reg, "sub {d},{s}", 32},
    {"XorX86RegToX86Reg", XorX86RegToX86Reg, "xor {d},{s}", 32},
    {"TestX86RegToX86Reg", TestX86RegToX86Reg, "test {d},{s}", 32},
    {"ImulX86RegToX86Reg", ImulX86RegToX86Reg, "imul {d},{s}", 32},
    {"MoveX86RegToX86Reg", MoveX86RegToX86Reg, "mov {d},{s}", 32},
};

// One conditional move with both of its expected outcomes: `cmov` is the mnemonic when the
// instruction is available, and `skip` the jump used when it is not.
struct CondMoveCase { const char* name; RegRegFn fn; const char* cmov; const char* skip; };
// In each row the jump tests the opposite condition, because it is taken when the move must not
// happen: "greater" pairs cmovg with jle. A row with the same condition in both columns would
// describe a move that happens in the wrong case.
const CondMoveCase kCondMoves[] = {
    {"CondMoveEqual", CondMoveEqual, "cmove", "jne"},
    {"CondMoveNotEqual", CondMoveNotEqual, "cmovne", "je"},
    {"CondMoveGreater", CondMoveGreater, "cmovg", "jle"},
    {"CondMoveGreaterEqual", CondMoveGreaterEqual, "cmovge", "jl"},
    {"CondMoveLess", CondMoveLess, "cmovl", "jge"},
    {"CondMoveLessEqual", CondMoveLessEqual, "cmovle", "jg"},
};

// Runs each operation over all 64 register pairs, including a register with itself. A swapped
// source and destination shows up in every pair of two different registers. Together the two
// tables make 12 * 64 + 6 * 64 * 2 = 1536 cases, well below the 16384 slots of the code buffer.
TEST(IntegerDisassembly, RegisterToRegisterFormsTakeEveryPair) {
  Disassembly d;
  for (const auto& op : kRegReg) {
    for (int s : kAll) {
      for (int t : kAll) {
        // The label carries both register names, as the pattern alone would not tell which of the
        // 64 cases failed. The lambda refers to the table row, which lives as long as the program,
        // but copies s and t, which change with the loop.
        d.Add(std::string(op.name) + " " + R32(s) + "->" + R32(t),
              Fill(op.pattern, {{'d', Name(op.width, t)}, {'s', Name(op.width, s)}}),
              [&op, s, t](EmitterContext& c) { op.fn(c, X(s), X(t)); });
      }
    }
  }
  for (const auto& op : kCondMoves) {
    for (int s : kAll) {
      for (int t : kAll) {
        // One emitter serves both cases below; what it produces depends on the HasCondMove value
        // that Add is given for each.
        auto emit = [&op, s, t](EmitterContext& c) { op.fn(c, X(s), X(t)); };
        std::string label = std::string(op.name) + " " + R32(s) + "->" + R32(t);
        // The memory base has to be given only to reach the last parameter. No operand here is in
        // guest memory, so 0 will do.
        d.Add(label + " cmov", Fill(std::string(op.cmov) + " {d},{s}", {{'d', R32(t)}, {'s', R32(s)}}), emit,
              0, 1);
        // The skip lands right after the 2-byte MOV.
        d.Add(label + " jump", Fill(std::string(op.skip) + " {+4}; mov {d},{s}", {{'d', R32(t)}, {'s', R32(s)}}),
              emit, 0, 0);
      }
    }
  }
  // Called once after all cases have been added, so that a single objdump run covers the whole
  // table.
  ExpectDecodes(d);
}

// SHLD and SHRD shift the destination and fill the freed bits from the source. Unlike the
// register-to-register functions above, these take the destination first, so mixing up the two
// conventions would show here for unequal registers.
TEST(IntegerDisassembly, DoubleShiftsTakeEveryPair) {
  Disassembly d;
  for (int t : kAll) {
    for (int s : kAll) {
      // The same two names go into all four patterns of a pair.
      auto v = std::vector<std::pair<char, std::string>>{{'d', R32(t)}, {'s', R32(s)}};
      // Without an immediate the count comes from CL, also when ECX is itself one of the two
      // operands.
      d.Add("shld cl", Fill("shld {d},{s},cl", v), [=](EmitterContext& c) { ShiftLeftDouble(c, X(t), X(s)); });
      d.Add("shrd cl", Fill("shrd {d},{s},cl", v), [=](EmitterContext& c) { ShiftRightDouble(c, X(t), X(s)); });
      d.Add("shld 5", Fill("shld {d},{s},0x5", v),
            [=](EmitterContext& c) { ShiftLeftDoubleImmed(c, X(t), X(s), 5); });
      // 31 is the highest count that has an effect on a 32-bit operand, as the processor uses only
      // the low five bits.
      d.Add("shrd 31", Fill("shrd {d},{s},0x1f", v),
            [=](EmitterContext& c) { ShiftRightDoubleImmed(c, X(t), X(s), 31); });
    }
  }
  ExpectDecodes(d);
}

// {r} the register
struct RegCase { const char* name; RegFn fn; const char* pattern; };
// The imul here is the one-operand form, which leaves a 64-bit product in EDX:EAX; the two-operand
// form is in the register-to-register table. JmpDirectReg and JumpX86Reg are expected to decode to
// the same instruction, and the shifts take their count from CL.
const RegCase kReg[] = {
    {"DecX86reg", DecX86reg, "dec {r}"},
    {"IncX86reg", IncX86reg, "inc {r}"},
    {"divX86reg", divX86reg, "div {r}"},
    {"idivX86reg", idivX86reg, "idiv {r}"},
    {"imulX86reg", imulX86reg, "imul {r}"},
    {"MulX86reg", MulX86reg, "mul {r}"},
    {"NegateX86reg", NegateX86reg, "neg {r}"},
    {"NotX86Reg", NotX86Reg, "not {r}"},
    {"Push", Push, "push {r}"},
    {"Pop", Pop, "pop {r}"},
    {"JmpDirectReg", JmpDirectReg, "jmp {r}"},
    {"JumpX86Reg", JumpX86Reg, "jmp {r}"},
    {"ShiftLeftSign", ShiftLeftSign, "shl {r},cl"},
    {"ShiftRightSign", ShiftRightSign, "sar {r},cl"},
    {"ShiftRightUnsign", ShiftRightUnsign, "shr {r},cl"},
};
using ShiftFn = void (*)(EmitterContext&, X86Reg, uint8_t);
// Holds a bare mnemonic instead of a pattern, since the register and the count are appended in the
// loop.
struct ShiftCase { const char* name; ShiftFn fn; const char* mnemonic; };
// "Sign" in the name decides only the right shifts: sar copies the sign bit downwards and shr
// brings in zeros. A left shift is shl in either case.
const ShiftCase kShifts[] = {
    {"ShiftLeftSignImmed", ShiftLeftSignImmed, "shl"},
    {"ShiftRightSignImmed", ShiftRightSignImmed, "sar"},
    {"ShiftRightUnsignImmed", ShiftRightUnsignImmed, "shr"},
};
// "Zero" and "equal" are the same processor condition, and objdump prints the second name: Setz is
// expected as sete and Setnz as setne. These instructions write one byte, so the loop over them
// uses the byte registers.
const RegCase kSetByte[] = {
    {"Seta", Seta, "seta {r}"}, {"Setae", Setae, "setae {r}"}, {"Setb", Setb, "setb {r}"},
    {"Setg", Setg, "setg {r}"}, {"Setl", Setl, "setl {r}"}, {"Setz", Setz, "sete {r}"},
    {"Setnz", Setnz, "setne {r}"},
};

// Covers the operations that have a single register operand. The shifts add a constant count, the
// set-byte group is limited to registers with a low byte, and the indirect jump is limited to
// bases that work without a displacement.
TEST(IntegerDisassembly, OneRegisterFormsTakeEveryRegister) {
  Disassembly d;
  for (const auto& op : kReg) {
    for (int r : kAll) {
      d.Add(std::string(op.name) + " " + R32(r), Fill(op.pattern, {{'r', R32(r)}}),
            [&op, r](EmitterContext& c) { op.fn(c, X(r)); });
    }
  }
  for (const auto& op : kShifts) {
    for (int r : kAll) {
      // A count of 1 is worth its own case because x86 has a separate opcode for shifting by one;
      // the expected text is nevertheless built in the same way for all three counts. 31 is the
      // highest count that the processor does not reduce.
      for (uint8_t count : {uint8_t(1), uint8_t(3), uint8_t(31)}) {
        d.Add(std::string(op.name) + " " + R32(r), std::string(op.mnemonic) + " " + R32(r) + "," + Hex(count),
              [&op, r, count](EmitterContext& c) { op.fn(c, X(r), count); });
      }
    }
  }
  for (const auto& op : kSetByte) {
    // ESI, EDI, EBP and ESP are left out: the emitter refuses them here, as the encoding rules
    // test shows.
    for (int r : kByteRegs) {
      d.Add(std::string(op.name) + " " + R8(r), Fill(op.pattern, {{'r', R8(r)}}),
            [&op, r](EmitterContext& c) { op.fn(c, X(r)); });
    }
  }
  // The jump target is read from memory at the address in the register, in contrast to the direct
  // forms in the table, which jump to the register's value.
  for (int r : kPlainBases) {
    d.Add("JmpIndirectReg", "jmp DWORD PTR [" + R32(r) + "]", [r](EmitterContext& c) { JmpIndirectReg(c, X(r)); });
  }
  ExpectDecodes(d);
}

// {r} the register, {i} the immediate as objdump shows a 32-bit one
struct ConstRegCase { const char* name; ConstRegFn fn; const char* pattern; };
// Every row takes the constant first and the register second. The last two rows differ in the
// function called but expect the same mov, because an address is loaded like any other constant.
const ConstRegCase kConstReg[] = {
    {"AdcConstToX86Reg", AdcConstToX86Reg, "adc {r},{i}"},
    {"AddConstToX86Reg", AddConstToX86Reg, "add {r},{i}"},
    {"AndConstToX86Reg", AndConstToX86Reg, "and {r},{i}"},
    {"CompConstToX86reg", CompConstToX86reg, "cmp {r},{i}"},
    {"OrConstToX86Reg", OrConstToX86Reg, "or {r},{i}"},
    {"SbbConstFromX86Reg", SbbConstFromX86Reg, "sbb {r},{i}"},
    {"SubConstFromX86Reg", SubConstFromX86Reg, "sub {r},{i}"},
    {"XorConstToX86Reg", XorConstToX86Reg, "xor {r},{i}"},
    {"TestConstToX86Reg", TestConstToX86Reg, "test {r},{i}"},
    {"MoveConstToX86reg", MoveConstToX86reg, "mov {r},{i}"},
    {"MoveOffsetToX86reg", MoveOffsetToX86reg, "mov {r},{i}"},
};

// Shows that the value survives whichever immediate size the emitter picks: -128 decodes as
// 0xffffff80 from one sign-extended byte as well as from four bytes. The length itself is
// therefore not visible here; the encoding rules test pins it down byte by byte.
TEST(IntegerDisassembly, ImmediateToRegisterFormsTakeEveryRegisterAndSize) {
  Disassembly d;
  for (const auto& op : kConstReg) {
    for (int r : kAll) {
      for (int32_t value : kImmediates) {
        // The label uses the signed decimal value and the expected text the unsigned hexadecimal
        // one, so a failure at -129 names that number beside 0xffffff7f.
        d.Add(std::string(op.name) + " " + R32(r) + " " + std::to_string(value),
              Fill(op.pattern, {{'r', R32(r)}, {'i', Hex(uint32_t(value))}}),
              [&op, r, value](EmitterContext& c) { op.fn(c, uint32_t(value), X(r)); });
      }
    }
  }
  ExpectDecodes(d);
}

// {r} the register, {v} the variable
struct VarRegCase { const char* name; VarRegFn fn; const char* pattern; int width; };
// The width describes the register and the pattern states the size of the memory operand. The two
// differ for movsx and movzx, which read a byte or a word but fill the whole 32-bit register.
const VarRegCase kVarReg[] = {
    {"AdcVariableToX86reg", AdcVariableToX86reg, "adc {r},DWORD PTR {v}", 32},
    {"AddVariableToX86reg", AddVariableToX86reg, "add {r},DWORD PTR {v}", 32},
    {"AndVariableToX86Reg", AndVariableToX86Reg, "and {r},DWORD PTR {v}", 32},
    {"AndVariableToX86regHalf", AndVariableToX86regHalf, "and {r},WORD PTR {v}", 16},
    {"CompVariableToX86reg", CompVariableToX86reg, "cmp {r},DWORD PTR {v}", 32},
    {"OrVariableToX86Reg", OrVariableToX86Reg, "or {r},DWORD PTR {v}", 32},
    {"OrVariableToX86regHalf", OrVariableToX86regHalf, "or {r},WORD PTR {v}", 16},
    {"SbbVariableFromX86reg", SbbVariableFromX86reg, "sbb {r},DWORD PTR {v}", 32},
    {"SubVariableFromX86reg", SubVariableFromX86reg, "sub {r},DWORD PTR {v}", 32},
    {"XorVariableToX86reg", XorVariableToX86reg, "xor {r},DWORD PTR {v}", 32},
    {"MoveVariableToX86reg", MoveVariableToX86reg, "mov {r},DWORD PTR {v}", 32},
    {"MoveVariableToX86regHalf", MoveVariableToX86regHalf, "mov {r},WORD PTR {v}", 16},
    {"MoveVariableToX86regByte", MoveVariableToX86regByte, "mov {r},BYTE PTR {v}", 8},
    {"MoveSxVariableToX86regByte", MoveSxVariableToX86regByte, "movsx {r},BYTE PTR {v}", 32},
    {"MoveSxVariableToX86regHalf", MoveSxVariableToX86regHalf, "movsx {r},WORD PTR {v}", 32},
    {"MoveZxVariableToX86regByte", MoveZxVariableToX86regByte, "movzx {r},BYTE PTR {v}", 32},
    {"MoveZxVariableToX86regHalf", MoveZxVariableToX86regHalf, "movzx {r},WORD PTR {v}", 32},
};
// The mirror image of VarRegCase, with its own function type because these operations take the
// register before the address.
struct RegVarCase { const char* name; RegVarFn fn; const char* pattern; int width; };
// The memory operand is the destination here, except for cmp, which only sets flags; its operand
// order still matters, as it decides which value is subtracted from which.
const RegVarCase kRegVar[] = {
    {"AdcX86regToVariable", AdcX86regToVariable, "adc DWORD PTR {v},{r}", 32},
    {"AddX86regToVariable", AddX86regToVariable, "add DWORD PTR {v},{r}", 32},
    {"AndX86RegToVariable", AndX86RegToVariable, "and DWORD PTR {v},{r}", 32},
    {"CompX86regToVariable", CompX86regToVariable, "cmp DWORD PTR {v},{r}", 32},
    {"OrX86RegToVariable", OrX86RegToVariable, "or DWORD PTR {v},{r}", 32},
    {"SubX86regFromVariable", SubX86regFromVariable, "sub DWORD PTR {v},{r}", 32},
    {"XorX86RegToVariable", XorX86RegToVariable, "xor DWORD PTR {v},{r}", 32},
    {"MoveX86regToVariable", MoveX86regToVariable, "mov DWORD PTR {v},{r}", 32},
    {"MoveX86regHalfToVariable", MoveX86regHalfToVariable, "mov WORD PTR {v},{r}", 16},
    {"MoveX86regByteToVariable", MoveX86regByteToVariable, "mov BYTE PTR {v},{r}", 8},
};

// Checks that the address ends up in the instruction unchanged. Add's default memory base of
// 0x10000000 is in force, so an operation that added it by mistake would decode to 0x22345678
// instead.
TEST(IntegerDisassembly, VariableFormsUseTheAbsoluteAddress) {
  Disassembly d;
  for (const auto& op : kVarReg) {
    for (int r : kAll) {
      // Byte forms exist for the first four registers only. In 32-bit code the encodings of the
      // other four would select AH, CH, DH and BH, and the emitter refuses such operands.
      if (op.width == 8 && r > 4) continue;
      d.Add(std::string(op.name) + " " + R32(r), Fill(op.pattern, {{'r', Name(op.width, r)}, {'v', kVarText}}),
            [&op, r](EmitterContext& c) { op.fn(c, kVar, X(r)); });
    }
  }
  for (const auto& op : kRegVar) {
    for (int r : kAll) {
      // The same limit applies when the byte register is the source of a store.
      if (op.width == 8 && r > 4) continue;
      d.Add(std::string(op.name) + " " + R32(r), Fill(op.pattern, {{'r', Name(op.width, r)}, {'v', kVarText}}),
            [&op, r](EmitterContext& c) { op.fn(c, X(r), kVar); });
    }
  }
  ExpectDecodes(d);
}

// {i} the immediate, {v} the variable
struct ConstVarCase { const char* name; ConstVarFn fn; const char* pattern; };
// Each row takes the constant before the address. Both are uint32_t, so the compiler would accept
// them in the wrong order; the decoded text is what reveals a swap.
const ConstVarCase kConstVar[] = {
    {"AddConstToVariable", AddConstToVariable, "add DWORD PTR {v},{i}"},
    {"AndConstToVariable", AndConstToVariable, "and DWORD PTR {v},{i}"},
    {"CompConstToVariable", CompConstToVariable, "cmp DWORD PTR {v},{i}"},
    {"OrConstToVariable", OrConstToVariable, "or DWORD PTR {v},{i}"},
    {"SubConstFromVariable", SubConstFromVariable, "sub DWORD PTR {v},{i}"},
    {"XorConstToVariable", XorConstToVariable, "xor DWORD PTR {v},{i}"},
    {"TestVariable", TestVariable, "test DWORD PTR {v},{i}"},
    {"MoveConstToVariable", MoveConstToVariable, "mov DWORD PTR {v},{i}"},
};
// An operation whose only operand is the address of a variable.
struct VarCase { const char* name; VarFn fn; const char* pattern; };
// The call and the jump read a 32-bit target from the variable. The set operations write a single
// byte, 0 or 1, so the other three bytes of a 32-bit variable keep their old contents.
const VarCase kVarOnly[] = {
    {"Call_Indirect", Call_Indirect, "call DWORD PTR {v}"},
    {"JmpIndirectLabel32", JmpIndirectLabel32, "jmp DWORD PTR {v}"},
    {"SetaVariable", SetaVariable, "seta BYTE PTR {v}"},
    {"SetbVariable", SetbVariable, "setb BYTE PTR {v}"},
    {"SetgVariable", SetgVariable, "setg BYTE PTR {v}"},
    {"SetgeVariable", SetgeVariable, "setge BYTE PTR {v}"},
    {"SetlVariable", SetlVariable, "setl BYTE PTR {v}"},
    {"SetleVariable", SetleVariable, "setle BYTE PTR {v}"},
    {"SetzVariable", SetzVariable, "sete BYTE PTR {v}"},
    {"SetnzVariable", SetnzVariable, "setne BYTE PTR {v}"},
};

// Goes through the operations that change or test a variable without any register: constants of
// three sizes, the one-operand group and the shifts by a constant.
TEST(IntegerDisassembly, ImmediateToVariableFormsKeepAFullImmediate) {
  Disassembly d;
  for (const auto& op : kConstVar) {
    for (int32_t value : kImmediates) {
      d.Add(std::string(op.name) + " " + std::to_string(value),
            Fill(op.pattern, {{'i', Hex(uint32_t(value))}, {'v', kVarText}}),
            [&op, value](EmitterContext& c) { op.fn(c, uint32_t(value), kVar); });
    }
  }
  // AdcConstToVariable has a loop of its own because its constant is a signed byte. The expected
  // text shows the widened value, so -128 is expected as 0xffffff80 and -1 as 0xffffffff.
  for (int8_t value : {int8_t(-128), int8_t(-1), int8_t(0), int8_t(127)}) {
    d.Add("AdcConstToVariable", "adc DWORD PTR " + kVarText + "," + Hex(uint32_t(int32_t(value))),
          [value](EmitterContext& c) { AdcConstToVariable(c, value, kVar); });
  }
  // The top bit of 0xab is set, yet the text stays 0xab, because the operand is one byte wide and
  // nothing is extended.
  d.Add("MoveConstByteToVariable", "mov BYTE PTR " + kVarText + ",0xab",
        [](EmitterContext& c) { MoveConstByteToVariable(c, 0xAB, kVar); });
  // For a 16-bit store the immediate is two bytes long. If four were written, the surplus would
  // decode as another instruction and the text would not match.
  d.Add("MoveConstHalfToVariable", "mov WORD PTR " + kVarText + ",0xbeef",
        [](EmitterContext& c) { MoveConstHalfToVariable(c, 0xBEEF, kVar); });
  for (const auto& op : kVarOnly) {
    d.Add(op.name, Fill(op.pattern, {{'v', kVarText}}), [&op](EmitterContext& c) { op.fn(c, kVar); });
  }
  // The shift functions take the address first and the count second, the reverse of the constant
  // operations in the table above.
  d.Add("ShiftLeftSignVariableImmed", "shl DWORD PTR " + kVarText + ",0x4",
        [](EmitterContext& c) { ShiftLeftSignVariableImmed(c, kVar, 4); });
  // A right shift by 31 that keeps the sign leaves only copies of the sign bit, so it is the
  // largest useful count.
  d.Add("ShiftRightSignVariableImmed", "sar DWORD PTR " + kVarText + ",0x1f",
        [](EmitterContext& c) { ShiftRightSignVariableImmed(c, kVar, 31); });
  d.Add("ShiftRightUnsignVariableImmed", "shr DWORD PTR " + kVarText + ",0x10",
        [](EmitterContext& c) { ShiftRightUnsignVariableImmed(c, kVar, 16); });
  ExpectDecodes(d);
}

// Guest memory forms with MemBase 0x10000000: {a} address register, {r}
// data register, {o} the resulting displacement.
TEST(IntegerDisassembly, N64MemFormsAddMemBaseToTheAddressRegister) {
  Disassembly d;
  // EBP can be included because a 32-bit displacement is present in every one of these forms. ESP
  // cannot, as it would need a SIB byte; the emitter refuses it.
  for (int a : kDispBases) {
    // Builds the memory operand text. The displacement passed in is already the sum of the memory
    // base and the operation's own offset, so the lambda does no arithmetic.
    auto at = [a](uint32_t disp) { return "[" + R32(a) + "+" + Hex(disp) + "]"; };
    for (int r : kAll) {
      // Adds both register names to the label. It may capture the loop variables by reference,
      // since it is called at once; the emitters handed to it copy their registers instead.
      auto add = [&](const char* name, const std::string& text, Disassembly::EmitFn emit) {
        d.Add(std::string(name) + " " + R32(a) + "," + R32(r), text, std::move(emit));
      };
      add("MoveN64MemToX86reg", "mov " + R32(r) + ",DWORD PTR " + at(0x10000000),
          [=](EmitterContext& c) { MoveN64MemToX86reg(c, X(a), X(r)); });
      add("MoveN64MemToX86regHalf", "mov " + R16(r) + ",WORD PTR " + at(0x10000000),
          [=](EmitterContext& c) { MoveN64MemToX86regHalf(c, X(a), X(r)); });
      add("MoveN64MemDispToX86reg", "mov " + R32(r) + ",DWORD PTR " + at(0x10000004),
          [=](EmitterContext& c) { MoveN64MemDispToX86reg(c, X(a), 4, X(r)); });
      // A negative offset is folded into the base before encoding: 0x10000000 - 4 = 0x0ffffffc.
      // One displacement is left, not a base and a separate subtraction.
      add("MoveN64MemDispToX86reg -4", "mov " + R32(r) + ",DWORD PTR " + at(0x0ffffffc),
          [=](EmitterContext& c) { MoveN64MemDispToX86reg(c, X(a), -4, X(r)); });
      add("MoveSxN64MemToX86regByte", "movsx " + R32(r) + ",BYTE PTR " + at(0x10000000),
          [=](EmitterContext& c) { MoveSxN64MemToX86regByte(c, X(a), X(r)); });
      add("MoveSxN64MemToX86regHalf", "movsx " + R32(r) + ",WORD PTR " + at(0x10000000),
          [=](EmitterContext& c) { MoveSxN64MemToX86regHalf(c, X(a), X(r)); });
      add("MoveZxN64MemToX86regByte", "movzx " + R32(r) + ",BYTE PTR " + at(0x10000000),
          [=](EmitterContext& c) { MoveZxN64MemToX86regByte(c, X(a), X(r)); });
      add("MoveZxN64MemToX86regHalf", "movzx " + R32(r) + ",WORD PTR " + at(0x10000000),
          [=](EmitterContext& c) { MoveZxN64MemToX86regHalf(c, X(a), X(r)); });
      // Stores take the data register first and the address register second, the opposite of the
      // loads above.
      add("MoveX86regToN64Mem", "mov DWORD PTR " + at(0x10000000) + "," + R32(r),
          [=](EmitterContext& c) { MoveX86regToN64Mem(c, X(r), X(a)); });
      // 127 is the largest offset that a signed byte can hold; the instruction contains the sum,
      // 0x1000007f.
      add("MoveX86regToN64MemDisp", "mov DWORD PTR " + at(0x1000007f) + "," + R32(r),
          [=](EmitterContext& c) { MoveX86regToN64MemDisp(c, X(r), X(a), 127); });
      // The variant for larger offsets: 0x10000000 + 0x123456 = 0x10123456.
      add("MoveX86regToN64MemDisp32", "mov DWORD PTR " + at(0x10123456) + "," + R32(r),
          [=](EmitterContext& c) { MoveX86regToN64MemDisp32(c, X(r), X(a), 0x123456); });
      add("MoveX86regHalfToN64Mem", "mov WORD PTR " + at(0x10000000) + "," + R16(r),
          [=](EmitterContext& c) { MoveX86regHalfToN64Mem(c, X(r), X(a)); });
      // Byte loads and stores need a data register with a low byte. The address register has no
      // such limit.
      if (r <= 4) {
        add("MoveN64MemToX86regByte", "mov " + R8(r) + ",BYTE PTR " + at(0x10000000),
            [=](EmitterContext& c) { MoveN64MemToX86regByte(c, X(a), X(r)); });
        add("MoveX86regByteToN64Mem", "mov BYTE PTR " + at(0x10000000) + "," + R8(r),
            [=](EmitterContext& c) { MoveX86regByteToN64Mem(c, X(r), X(a)); });
      }
    }
    // The constant stores have no data register, so they stand outside the inner loop and are
    // added once for each address register.
    d.Add("MoveConstByteToN64Mem", "mov BYTE PTR " + at(0x10000000) + ",0x80",
          [=](EmitterContext& c) { MoveConstByteToN64Mem(c, 0x80, X(a)); });
    d.Add("MoveConstHalfToN64Mem", "mov WORD PTR " + at(0x10000000) + ",0x8001",
          [=](EmitterContext& c) { MoveConstHalfToN64Mem(c, 0x8001, X(a)); });
    // The constant would fit in a sign-extended byte, but MOV to memory has no such form, so all
    // four bytes are written.
    d.Add("MoveConstToN64Mem", "mov DWORD PTR " + at(0x10000000) + ",0xffffff80",
          [=](EmitterContext& c) { MoveConstToN64Mem(c, 0xFFFFFF80, X(a)); });
    // The lowest signed byte offset: 0x10000000 - 0x80 = 0x0fffff80.
    d.Add("MoveConstToN64MemDisp", "mov DWORD PTR " + at(0x0fffff80) + ",0x7f",
          [=](EmitterContext& c) { MoveConstToN64MemDisp(c, 0x7F, X(a), -128); });
    // 0x80 is the first offset past the signed byte range. Taken for a byte it would count as -128
    // and give 0x0fffff80, so the expected 0x10000080 tells the two apart.
    d.Add("MoveConstToN64MemDisp32", "mov DWORD PTR " + at(0x10000080) + ",0x1",
          [=](EmitterContext& c) { MoveConstToN64MemDisp32(c, 1, X(a), 0x80); });
  }
  ExpectDecodes(d);
}

// [reg] forms: bases EAX..EDI; [reg + disp8] forms: EBP too.
TEST(IntegerDisassembly, PointerFormsTakeEachUsableBase) {
  Disassembly d;
  // These forms use the register as a complete host address. Although the context has a memory
  // base, the expected text contains no displacement, so adding the base here would fail the test.
  for (int a : kPlainBases) {
    std::string at = "[" + R32(a) + "]";
    for (int r : kAll) {
      d.Add("MoveX86PointerToX86reg", "mov " + R32(r) + ",DWORD PTR " + at,
            [=](EmitterContext& c) { MoveX86PointerToX86reg(c, X(a), X(r)); });
      d.Add("MoveX86regToX86Pointer", "mov DWORD PTR " + at + "," + R32(r),
            [=](EmitterContext& c) { MoveX86regToX86Pointer(c, X(r), X(a)); });
      d.Add("MoveX86regHalfToX86Pointer", "mov WORD PTR " + at + "," + R16(r),
            [=](EmitterContext& c) { MoveX86regHalfToX86Pointer(c, X(r), X(a)); });
      d.Add("MoveZxX86PointerToX86regHalf", "movzx " + R32(r) + ",WORD PTR " + at,
            [=](EmitterContext& c) { MoveZxX86PointerToX86regHalf(c, X(a), X(r)); });
      // Only this store has a byte-sized data register and needs the narrower range.
      if (r <= 4) {
        d.Add("MoveX86regBytePointer", "mov BYTE PTR " + at + "," + R8(r),
              [=](EmitterContext& c) { MoveX86regBytePointer(c, X(r), X(a)); });
      }
    }
    // uint32_t(-129) is 0xffffff7f; the store is 32 bits wide, so the constant appears in full.
    d.Add("MoveConstToX86Pointer", "mov DWORD PTR " + at + ",0xffffff7f",
          [=](EmitterContext& c) { MoveConstToX86Pointer(c, uint32_t(-129), X(a)); });
  }
  // With a displacement byte present EBP becomes usable, so it joins the bases.
  for (int a : kDispBases) {
    // Both limits of a signed byte, a small negative value and zero. Zero is expected as "+0x0",
    // which means that the byte is emitted even when it adds nothing; for EBP the encoding could
    // not do without it.
    for (int8_t disp : {int8_t(-128), int8_t(-4), int8_t(0), int8_t(127)}) {
      // objdump prints a negative byte displacement with a minus sign and its magnitude. Negating
      // -128 is fine here, because disp is promoted to int first: the result is 128, printed as
      // 0x80.
      std::string at = "[" + R32(a) + (disp < 0 ? "-" + Hex(uint32_t(-disp)) : "+" + Hex(uint32_t(disp))) + "]";
      for (int r : kAll) {
        d.Add("MoveX86regHalfToX86PointerDisp", "mov WORD PTR " + at + "," + R16(r),
              [=](EmitterContext& c) { MoveX86regHalfToX86PointerDisp(c, X(r), X(a), disp); });
        d.Add("MoveSxX86PointerDispToX86regHalf", "movsx " + R32(r) + ",WORD PTR " + at,
              [=](EmitterContext& c) { MoveSxX86PointerDispToX86regHalf(c, X(a), disp, X(r)); });
        d.Add("MoveZxX86PointerDispToX86regHalf", "movzx " + R32(r) + ",WORD PTR " + at,
              [=](EmitterContext& c) { MoveZxX86PointerDispToX86regHalf(c, X(a), disp, X(r)); });
      }
    }
  }
  ExpectDecodes(d);
}

// [base + index] forms, with the data register cycling through its set.
TEST(IntegerDisassembly, RegisterPairFormsUseASibByte) {
  Disassembly d;
  // Counts the base and index pairs. It selects the data registers without a third nested loop,
  // which would multiply the cases by eight.
  int turn = 0;
  for (int b : kDispBases) {
    for (int x : kDispBases) {
      // The remainders keep r within 1 to 8 and r8 within 1 to 4. The first pair gets 1 and 1, the
      // fifth 5 and 1, and the ninth starts over; with 7 * 7 = 49 pairs each data register gets
      // several turns.
      int r = 1 + turn % 8, r8 = 1 + turn % 4;
      // Advanced before the EBP check below, so that skipped pairs also move the cycle on.
      ++turn;
      // One negative and one positive displacement, to see both signs in the text. EBP as a base
      // is allowed for these two operations.
      for (int8_t disp : {int8_t(-128), int8_t(0x10)}) {
        // objdump writes the scale of a SIB index even when it is 1, so the text needs the "*1".
        std::string at = "[" + R32(b) + "+" + R32(x) + "*1" +
                         (disp < 0 ? "-" + Hex(uint32_t(-disp)) : "+" + Hex(uint32_t(disp))) + "]";
        d.Add("MoveX86regPointerToX86regDisp8", "mov " + R32(r) + ",DWORD PTR " + at,
              [=](EmitterContext& c) { MoveX86regPointerToX86regDisp8(c, X(b), X(x), disp, X(r)); });
        d.Add("MoveX86RegToX86regPointerDisp", "mov DWORD PTR " + at + "," + R32(r),
              [=](EmitterContext& c) { MoveX86RegToX86regPointerDisp(c, X(r), X(b), X(x), disp); });
      }
      // Without a displacement, base code 5 in a SIB byte means a 32-bit address and no base, so
      // EBP cannot be the base in the forms below. As an index it has no special meaning and stays
      // in the inner loop.
      if (b == x86_EBP) continue;
      std::string at = "[" + R32(b) + "+" + R32(x) + "*1]";
      // Puts the address into the label, because the same operation names come back for every
      // register pair.
      auto add = [&](const char* name, const std::string& text, Disassembly::EmitFn emit) {
        d.Add(std::string(name) + " " + at, text, std::move(emit));
      };
      add("MoveConstByteToX86regPointer", "mov BYTE PTR " + at + ",0x7f",
          [=](EmitterContext& c) { MoveConstByteToX86regPointer(c, 0x7F, X(b), X(x)); });
      // A 16-bit constant with its top bit set must appear as 0xff80, neither shortened to a byte
      // nor extended to 32 bits.
      add("MoveConstHalfToX86regPointer", "mov WORD PTR " + at + ",0xff80",
          [=](EmitterContext& c) { MoveConstHalfToX86regPointer(c, 0xFF80, X(b), X(x)); });
      add("MoveConstToX86regPointer", "mov DWORD PTR " + at + ",0x80",
          [=](EmitterContext& c) { MoveConstToX86regPointer(c, 0x80, X(b), X(x)); });
      add("MoveSxByteX86regPointerToX86reg", "movsx " + R32(r) + ",BYTE PTR " + at,
          [=](EmitterContext& c) { MoveSxByteX86regPointerToX86reg(c, X(b), X(x), X(r)); });
      add("MoveSxHalfX86regPointerToX86reg", "movsx " + R32(r) + ",WORD PTR " + at,
          [=](EmitterContext& c) { MoveSxHalfX86regPointerToX86reg(c, X(b), X(x), X(r)); });
      add("MoveZxByteX86regPointerToX86reg", "movzx " + R32(r) + ",BYTE PTR " + at,
          [=](EmitterContext& c) { MoveZxByteX86regPointerToX86reg(c, X(b), X(x), X(r)); });
      add("MoveZxHalfX86regPointerToX86reg", "movzx " + R32(r) + ",WORD PTR " + at,
          [=](EmitterContext& c) { MoveZxHalfX86regPointerToX86reg(c, X(b), X(x), X(r)); });
      add("MoveX86regPointerToX86reg", "mov " + R32(r) + ",DWORD PTR " + at,
          [=](EmitterContext& c) { MoveX86regPointerToX86reg(c, X(b), X(x), X(r)); });
      // Uses r8 rather than r, since the data operand is a byte.
      add("MoveX86regPointerToX86regByte", "mov " + R8(r8) + ",BYTE PTR " + at,
          [=](EmitterContext& c) { MoveX86regPointerToX86regByte(c, X(b), X(x), X(r8)); });
      add("MoveX86regToX86regPointer", "mov DWORD PTR " + at + "," + R32(r),
          [=](EmitterContext& c) { MoveX86regToX86regPointer(c, X(r), X(b), X(x)); });
      add("MoveX86regHalfToX86regPointer", "mov WORD PTR " + at + "," + R16(r),
          [=](EmitterContext& c) { MoveX86regHalfToX86regPointer(c, X(r), X(b), X(x)); });
      add("MoveX86regByteToX86regPointer", "mov BYTE PTR " + at + "," + R8(r8),
          [=](EmitterContext& c) { MoveX86regByteToX86regPointer(c, X(r8), X(b), X(x)); });
    }
  }
  ExpectDecodes(d);
}

// Checks addresses of the form index * multiplier + variable, which have no base register, for
// both operations that use them, and then the two address calculations built on LEA.
TEST(IntegerDisassembly, ScaledIndexFormsTakeEachMultiplier) {
  Disassembly d;
  for (int x : kAll) {
    // ESP as index encodes "no index"; objdump writes it as eiz.
    std::string index = x == x86_ESP ? "eiz" : R32(x);
    for (int m : {1, 2, 4, 8}) {
      // Varies the data register along with index and multiplier, and the remainder keeps it
      // between 1 and 8: index 1 with multiplier 4 gives register 6.
      int r = 1 + (x + m) % 8;
      // The "ds:" prefix is dropped, because objdump puts the bare number inside the brackets once
      // an index is present: EAX times 4 reads [eax*4+0x12345678].
      std::string at = "[" + index + "*" + std::to_string(m) + "+" + kVarText.substr(3) + "]";
      d.Add("MoveVariableDispToX86Reg", "mov " + R32(r) + ",DWORD PTR " + at,
            [=](EmitterContext& c) { MoveVariableDispToX86Reg(c, kVar, X(x), m, X(r)); });
      d.Add("AndVariableDispToX86Reg", "and " + R32(r) + ",DWORD PTR " + at,
            [=](EmitterContext& c) { AndVariableDispToX86Reg(c, kVar, X(x), m, X(r)); });
      // LeaX86regScaled refuses a multiplier of 1 and ESP as an index, unlike the two operations
      // above, which accept both.
      if (m != 1 && x != x86_ESP) {
        // A SIB byte without a base must be followed by a 32-bit displacement. LEA needs none
        // here, so it is zero, and objdump prints it as "+0x0".
        d.Add("LeaX86regScaled", "lea " + R32(r) + ",[" + R32(x) + "*" + std::to_string(m) + "+0x0]",
              [=](EmitterContext& c) { LeaX86regScaled(c, X(x), m, X(r)); });
      }
    }
  }
  // The source is a base register with a displacement, so EBP works and ESP is refused; the
  // destination may be any register, ESP included.
  for (int s : kDispBases) {
    for (int t : kAll) {
      // 0x100 does not fit in a signed byte, so the low byte alone would give an offset of zero.
      d.Add("LeaSourceAndOffset", "lea " + R32(t) + ",[" + R32(s) + "+0x100]",
            [=](EmitterContext& c) { LeaSourceAndOffset(c, X(s), 0x100, X(t)); });
    }
  }
  ExpectDecodes(d);
}

using Jump8Fn = void (*)(EmitterContext&, int8_t);
using Jump32Fn = void (*)(EmitterContext&, uint32_t);
// A short jump, with its displacement passed as a signed byte.
struct Jump8Case { Jump8Fn fn; const char* mnemonic; };
// A near jump, with a 32-bit displacement passed as an unsigned value.
struct Jump32Case { Jump32Fn fn; const char* mnemonic; };
// jecxz appears in this table only, since x86 has no near form of it.
const Jump8Case kJump8[] = {
    {JmpLabel8, "jmp"}, {JaLabel8, "ja"},   {JaeLabel8, "jae"}, {JbLabel8, "jb"},
    {JeLabel8, "je"},   {JneLabel8, "jne"}, {JgLabel8, "jg"},   {JgeLabel8, "jge"},
    {JlLabel8, "jl"},   {JleLabel8, "jle"}, {JnsLabel8, "jns"}, {JecxzLabel8, "jecxz"},
};
// js is covered here in its near form only. JmpLabel32 is the one row with a one-byte opcode,
// which the length calculation in the test depends on.
const Jump32Case kJump32[] = {
    {JmpLabel32, "jmp"}, {JaLabel32, "ja"},   {JaeLabel32, "jae"}, {JbLabel32, "jb"},
    {JeLabel32, "je"},   {JneLabel32, "jne"}, {JgLabel32, "jg"},   {JgeLabel32, "jge"},
    {JlLabel32, "jl"},   {JleLabel32, "jle"}, {JnsLabel32, "jns"}, {JsLabel32, "js"},
};

// The functions take the raw displacement, counted from the end of the instruction, while "{+N}"
// counts from its start. The expected N is therefore the instruction length plus the displacement.
TEST(IntegerDisassembly, JumpsCarryTheGivenDisplacement) {
  Disassembly d;
  for (const auto& op : kJump8) {
    // Each short jump is two bytes long, so 0 leads to {+2}, the next instruction, -2 to {+0}, the
    // jump itself, and 9 to {+11}.
    for (int8_t disp : {int8_t(0), int8_t(-2), int8_t(9)}) {
      d.Add(std::string(op.mnemonic) + " short", std::string(op.mnemonic) + " {+" + std::to_string(2 + disp) + "}",
            [&op, disp](EmitterContext& c) { op.fn(c, disp); });
    }
  }
  for (const auto& op : kJump32) {
    // The unconditional jump is one opcode byte and four displacement bytes; the conditional ones
    // have a two-byte opcode, which makes six.
    int length = op.fn == JmpLabel32 ? 5 : 6;
    // -length makes each jump lead to its own start, {+0}. With 7 the target is {+12} for jmp and
    // {+13} for the others, so a wrong length would be noticed.
    for (int32_t disp : {0, -length, 7}) {
      d.Add(std::string(op.mnemonic) + " near",
            std::string(op.mnemonic) + " {+" + std::to_string(length + disp) + "}",
            [&op, disp](EmitterContext& c) { op.fn(c, uint32_t(disp)); });
    }
  }
  // The argument is the absolute target and not a displacement, so the expected text names the
  // address itself instead of a place relative to the slot.
  d.Add("Call_Direct", "call 0x401000", [](EmitterContext& c) { Call_Direct(c, 0x401000); });
  d.Add("PushImm32", "push 0x12345678", [](EmitterContext& c) { PushImm32(c, 0x12345678); });
  // objdump prints the 32-bit form without a final "d"; it pushes all eight general registers.
  d.Add("Pushad", "pusha", [](EmitterContext& c) { Pushad(c); });
  d.Add("Popad", "popa", [](EmitterContext& c) { Popad(c); });
  d.Add("Ret", "ret", [](EmitterContext& c) { Ret(c); });
  d.Add("BreakPoint", "int3", [](EmitterContext& c) { BreakPoint(c); });
  // Despite the name, the 32-bit form is expected: cdq extends the sign of EAX into EDX, as needed
  // before a signed division.
  d.Add("Cwd", "cdq", [](EmitterContext& c) { Cwd(c); });
  // Extends AX into EAX and leaves EDX alone, in contrast to the line above.
  d.Add("Cwde", "cwde", [](EmitterContext& c) { Cwde(c); });
  ExpectDecodes(d);
}

}  // namespace
