// Bitwise and, or, xor and test.
#include "x86/Emitter.h"
#include "x86/Encoding.h"

using namespace encoding;

// The immediate is a full dword even when a byte would do, so the instruction is 10 bytes long for
// any value.
void AndConstToVariable(EmitterContext& c, uint32_t value, uint32_t variable) {
  Emit(c, nullptr, Op(0x81), Ext(kAnd), Absolute(variable), Imm32(value));
}
// Masks from -128 to 127 take 3 bytes and others 6: 0xFFFFFFFC gets the short form, 0xFF (255) the
// long one.
void AndConstToX86Reg(EmitterContext& c, uint32_t value, X86Reg reg) {
  EmitAluImmediate(c, "AndConstToX86Reg\nUnknown x86 Register", kAnd, reg, value);
}
// Reads the dword at variable + index * multiplier; index 3 with multiplier 4 reads at variable +
// 12. A bad register and a bad multiplier show different texts.
void AndVariableDispToX86Reg(EmitterContext& c, uint32_t variable, X86Reg index, int multiplier, X86Reg reg) {
  Emit(c, {"AndVariableDispToX86Reg\nUnknown x86 Register", "And\nInvalid x86 multiplier"}, AluLoad(kAnd),
       Reg(reg), Scaled(index, multiplier, variable));
}
void AndVariableToX86Reg(EmitterContext& c, uint32_t variable, X86Reg reg) {
  Emit(c, "AndVariableToX86Reg\nUnknown x86 Register", AluLoad(kAnd), Reg(reg), Absolute(variable));
}
// dest goes in the reg field because the load form writes that side; source is only read.
void AndX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest) {
  Emit(c, "AndX86RegToX86Reg\nUnknown x86 Register", AluLoad(kAnd), Reg(dest), RegOp(source));
}
// The operand-size prefix limits the work to 16 bits: two bytes are read and the upper half of reg
// keeps its value.
void AndVariableToX86regHalf(EmitterContext& c, uint32_t variable, X86Reg reg) {
  Emit(c, "AndVariableToX86regHalf\nUnknown x86 Register", Half(AluLoad(kAnd)), Reg(reg), Absolute(variable));
}
// The store form reads, combines and writes the dword in memory; reg stays as it was.
void AndX86RegToVariable(EmitterContext& c, X86Reg reg, uint32_t variable) {
  Emit(c, "AndX86RegToVariable\nUnknown x86 Register", AluStore(kAnd), Reg(reg), Absolute(variable));
}
// Bits 16 to 31 of dest survive, and the flags describe the 16-bit result.
void AndX86RegHalfToX86RegHalf(EmitterContext& c, X86Reg source, X86Reg dest) {
  Emit(c, "AndX86RegHalfToX86RegHalf\nUnknown x86 Register", Half(AluLoad(kAnd)), Reg(dest), RegOp(source));
}

void OrConstToVariable(EmitterContext& c, uint32_t value, uint32_t variable) {
  Emit(c, nullptr, Op(0x81), Ext(kOr), Absolute(variable), Imm32(value));
}
void OrConstToX86Reg(EmitterContext& c, uint32_t value, X86Reg reg) {
  EmitAluImmediate(c, "OrConstToX86Reg\nUnknown x86 Register", kOr, reg, value);
}
void OrVariableToX86Reg(EmitterContext& c, uint32_t variable, X86Reg reg) {
  Emit(c, "OrVariableToX86Reg\nUnknown x86 Register", AluLoad(kOr), Reg(reg), Absolute(variable));
}
// Sets bits in the low half of reg only, from two bytes of memory.
void OrVariableToX86regHalf(EmitterContext& c, uint32_t variable, X86Reg reg) {
  Emit(c, "OrVariableToX86regHalf\nUnknown x86 Register", Half(AluLoad(kOr)), Reg(reg), Absolute(variable));
}
void OrX86RegToVariable(EmitterContext& c, X86Reg reg, uint32_t variable) {
  Emit(c, "OrX86RegToVariable\nUnknown x86 Register", AluStore(kOr), Reg(reg), Absolute(variable));
}
void OrX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest) {
  Emit(c, "OrX86RegToX86Reg\nUnknown x86 Register", AluLoad(kOr), Reg(dest), RegOp(source));
}

void XorConstToVariable(EmitterContext& c, uint32_t value, uint32_t variable) {
  Emit(c, nullptr, Op(0x81), Ext(kXor), Absolute(variable), Imm32(value));
}
// Inverting a register with 0xFFFFFFFF takes the byte form, as that value is -1. Unlike NOT, it
// changes the flags.
void XorConstToX86Reg(EmitterContext& c, uint32_t value, X86Reg reg) {
  EmitAluImmediate(c, "XorConstToX86Reg\nUnknown x86 Register", kXor, reg, value);
}
void XorVariableToX86reg(EmitterContext& c, uint32_t variable, X86Reg reg) {
  Emit(c, "XorVariableToX86reg\nUnknown x86 Register", AluLoad(kXor), Reg(reg), Absolute(variable));
}
void XorX86RegToVariable(EmitterContext& c, X86Reg reg, uint32_t variable) {
  Emit(c, "XorX86RegToVariable\nUnknown x86 Register", AluStore(kXor), Reg(reg), Absolute(variable));
}
// With source equal to dest this clears the register in two bytes, at the price of changed flags.
void XorX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest) {
  Emit(c, "XorX86RegToX86Reg\nUnknown x86 Register", AluLoad(kXor), Reg(dest), RegOp(source));
}

// EAX has a short form without ModRM.
void TestConstToX86Reg(EmitterContext& c, uint32_t value, X86Reg reg) {
  // The short form is 5 bytes against 6 for the general one; both set the same flags.
  if (reg == x86_EAX) {
    EmitPlain(c, Op(0xA9), Imm32(value));
  } else {
    Emit(c, "TestConstToX86Reg\nUnknown x86 Register", Op(0xF7), Ext(0), RegOp(reg), Imm32(value));
  }
}
// Sets the flags from the AND of the dword and value; memory is read but not written.
void TestVariable(EmitterContext& c, uint32_t value, uint32_t variable) {
  Emit(c, nullptr, Op(0xF7), Ext(0), Absolute(variable), Imm32(value));
}
// The order of the two registers does not matter, since the result is thrown away. The same
// register twice tests it for zero and sign.
void TestX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest) {
  Emit(c, "TestX86RegToX86Reg\nUnknown x86 Register", Op(0x85), Reg(source), RegOp(dest));
}
