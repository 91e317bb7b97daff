#pragma once

// The few encoders every emitting operation is written over. Each encoding
// rule (operand forms, which registers a form can take, the short immediate)
// lives here once; the operations only name opcode, operands and error text.

#include <cstdint>

#include "x86/EmitterContext.h"

namespace encoding {

// Low nibble of Jcc, SETcc and CMOVcc; a condition XOR 1 is its opposite.
enum Condition : uint8_t {
  kBelow = 0x2, kAboveEqual = 0x3, kEqual = 0x4, kNotEqual = 0x5,
  kAbove = 0x7, kSign = 0x8, kNotSign = 0x9,
  kLess = 0xC, kGreaterEqual = 0xD, kLessEqual = 0xE, kGreater = 0xF,
};

// The eight classic ALU operations: opcode row and /digit of the immediate forms.
enum Alu : uint8_t { kAdd = 0, kOr, kAdc, kSbb, kAnd, kSub, kXor, kCmp };

struct Opcode {
  uint8_t bytes[3];
  uint8_t count;
};
constexpr Opcode Op(uint8_t a) { return {{a, 0, 0}, 1}; }
constexpr Opcode Op(uint8_t a, uint8_t b) { return {{a, b, 0}, 2}; }
constexpr Opcode Op(uint8_t a, uint8_t b, uint8_t c) { return {{a, b, c}, 3}; }
constexpr Opcode TwoByte(uint8_t b) { return Op(0x0F, b); }
// The operand-size prefix turns a 32-bit form into its 16-bit form.
constexpr Opcode Half(Opcode o) { return {{0x66, o.bytes[0], o.bytes[1]}, uint8_t(o.count + 1)}; }
constexpr Opcode AluStore(Alu a) { return Op(uint8_t(a * 8 + 1)); }  // r/m op= reg
constexpr Opcode AluLoad(Alu a) { return Op(uint8_t(a * 8 + 3)); }   // reg op= r/m

// The ModRM reg field: a general register, a byte register or an opcode extension.
struct Field {
  enum Kind : uint8_t { Extension, Dword, Byte } kind;
  int value;
};
constexpr Field Ext(int digit) { return {Field::Extension, digit}; }
constexpr Field Reg(X86Reg r) { return {Field::Dword, r}; }
constexpr Field Reg8(X86Reg r) { return {Field::Byte, r}; }

// The ModRM r/m side with the SIB byte and displacement it needs.
struct Operand {
  enum Kind : uint8_t {
    Register,      // mod 11
    ByteRegister,  // mod 11, AL..DL
    Stack,         // mod 11, x87 st(i)
    Absolute,      // [disp32]
    Pointer,       // [base]
    PointerDisp8,  // [base + disp8]
    PointerDisp32, // [base + disp32]
    Indexed,       // [base + index]
    IndexedDisp8,  // [base + index + disp8]
    Scaled,        // [index * multiplier + disp32], no base
  } kind;
  int base;
  int index;
  int multiplier;
  uint32_t disp;
};
constexpr Operand RegOp(X86Reg r) { return {Operand::Register, r, 0, 0, 0}; }
constexpr Operand ByteRegOp(X86Reg r) { return {Operand::ByteRegister, r, 0, 0, 0}; }
constexpr Operand StackOp(int i) { return {Operand::Stack, i, 0, 0, 0}; }
constexpr Operand Absolute(uint32_t address) { return {Operand::Absolute, 0, 0, 0, address}; }
constexpr Operand Pointer(X86Reg r) { return {Operand::Pointer, r, 0, 0, 0}; }
constexpr Operand PointerDisp8(X86Reg r, int8_t disp) {
  return {Operand::PointerDisp8, r, 0, 0, uint32_t(int32_t(disp))};
}
constexpr Operand PointerDisp32(X86Reg r, uint32_t disp) { return {Operand::PointerDisp32, r, 0, 0, disp}; }
// Guest memory: [reg + MemBase + offset], always with a 32-bit displacement.
inline Operand N64Mem(const EmitterContext& c, X86Reg r, uint32_t offset = 0) {
  return PointerDisp32(r, c.MemBase + offset);
}
constexpr Operand Indexed(X86Reg base, X86Reg index) { return {Operand::Indexed, base, index, 1, 0}; }
constexpr Operand IndexedDisp8(X86Reg base, X86Reg index, int8_t disp) {
  return {Operand::IndexedDisp8, base, index, 1, uint32_t(int32_t(disp))};
}
// ESP as the index encodes "no index": the address is disp alone.
constexpr Operand Scaled(X86Reg index, int multiplier, uint32_t disp) {
  return {Operand::Scaled, 0, index, multiplier, disp};
}

struct Immediate {
  uint32_t value;
  uint8_t size;
};
constexpr Immediate kNoImmediate{0, 0};
constexpr Immediate Imm8(uint8_t v) { return {v, 1}; }
constexpr Immediate Imm16(uint16_t v) { return {v, 2}; }
constexpr Immediate Imm32(uint32_t v) { return {v, 4}; }

// What an operation shows when an operand is refused: a printf format that
// may take the refused number (register or multiplier).
struct ErrorText {
  const char* badRegister;
  const char* badMultiplier;
  ErrorText(const char* text) : badRegister(text), badMultiplier(text) {}
  ErrorText(const char* reg, const char* multiplier) : badRegister(reg), badMultiplier(multiplier) {}
};

// opcode, ModRM (+ SIB, displacement), immediate. When an operand is refused
// the error text is shown, nothing is written and the result is false. Forms
// without a register operand cannot be refused and pass no text (nullptr).
bool Emit(EmitterContext& c, ErrorText error, Opcode op, Field field, const Operand& rm,
          Immediate imm = kNoImmediate);
// An instruction without ModRM.
void EmitPlain(EmitterContext& c, Opcode op, Immediate imm = kNoImmediate);
// opcode + register code (push, pop, inc, dec).
void EmitPlusReg(EmitterContext& c, const char* error, uint8_t opcode, X86Reg r);
// op reg, value with the sign-extended byte immediate when value fits.
void EmitAluImmediate(EmitterContext& c, const char* error, Alu alu, X86Reg r, uint32_t value);
// Checks a general register up front for operations made of several
// instructions; shows error and returns false when r is not one.
bool CheckRegister(const char* error, X86Reg r);

}  // namespace encoding
