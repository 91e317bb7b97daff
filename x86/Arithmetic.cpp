// Integer add, subtract, compare, multiply, divide and the one-register forms.
#include "x86/Emitter.h"
#include "x86/Encoding.h"

using namespace encoding;

namespace {
// Shared by three emitters, AdcX86regToVariable among them, so the name in the message does not
// tell which one failed.
constexpr const char* kAddVariableError = "AddVariableToX86reg\nUnknown x86 Register";
constexpr const char* kCompareMemoryError = "Unknown x86 Register";
}  // namespace

// Adc adds the carry flag as well, which lets it finish a 64-bit add: 0x00000000FFFFFFFF + 1 gives
// low word 0 with carry 1, then high word 0 + 0 + 1 = 1. No instruction that changes the carry may
// come between the two halves.
void AdcX86regToVariable(EmitterContext& c, X86Reg reg, uint32_t variable) {
  Emit(c, kAddVariableError, AluStore(kAdc), Reg(reg), Absolute(variable));
}
void AdcConstToVariable(EmitterContext& c, int8_t value, uint32_t variable) {
  // Opcode 83 sign-extends its immediate byte to 32 bits, so -1 adds 0xFFFFFFFF plus the carry;
  // hence the int8_t parameter. The error text is null because no register is passed that could be
  // unknown.
  Emit(c, nullptr, Op(0x83), Ext(kAdc), Absolute(variable), Imm8(uint8_t(value)));
}
void AdcConstToX86Reg(EmitterContext& c, uint32_t value, X86Reg reg) {
  EmitAluImmediate(c, "AdcConstToX86Reg\nUnknown x86 Register", kAdc, reg, value);
}
void AdcVariableToX86reg(EmitterContext& c, uint32_t variable, X86Reg reg) {
  Emit(c, "AdcVariableToX86reg\nUnknown x86 Register", AluLoad(kAdc), Reg(reg), Absolute(variable));
}
void AdcX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest) {
  // The destination goes in the register field and the source in the r/m field, since the load
  // form writes its result to the register field. The other two-register forms here follow the
  // same order.
  Emit(c, "AdcX86RegToX86Reg\nUnknown x86 Register", AluLoad(kAdc), Reg(dest), RegOp(source));
}

void AddConstToVariable(EmitterContext& c, uint32_t value, uint32_t variable) {
  // Opcode 81 carries a full 32-bit immediate, so any value fits.
  Emit(c, nullptr, Op(0x81), Ext(kAdd), Absolute(variable), Imm32(value));
}
void AddConstToX86Reg(EmitterContext& c, uint32_t value, X86Reg reg) {
  EmitAluImmediate(c, "AddConstToX86Reg\nUnknown x86 Register", kAdd, reg, value);
}
void AddVariableToX86reg(EmitterContext& c, uint32_t variable, X86Reg reg) {
  Emit(c, kAddVariableError, AluLoad(kAdd), Reg(reg), Absolute(variable));
}
void AddX86regToVariable(EmitterContext& c, X86Reg reg, uint32_t variable) {
  Emit(c, kAddVariableError, AluStore(kAdd), Reg(reg), Absolute(variable));
}
void AddX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest) {
  Emit(c, "AddX86RegToX86Reg\nUnknown x86 Register", AluLoad(kAdd), Reg(dest), RegOp(source));
}

void CompConstToVariable(EmitterContext& c, uint32_t value, uint32_t variable) {
  // Sets the flags from variable - value and stores no result.
  Emit(c, nullptr, Op(0x81), Ext(kCmp), Absolute(variable), Imm32(value));
}
void CompConstToX86reg(EmitterContext& c, uint32_t value, X86Reg reg) {
  EmitAluImmediate(c, "CompConstToX86reg\nUnknown x86 Register", kCmp, reg, value);
}
void CompX86regToVariable(EmitterContext& c, X86Reg reg, uint32_t variable) {
  // The flags come from variable - register, the reverse of CompVariableToX86reg. With 3 in memory
  // and 5 in the register this form sets the carry and the other clears it, so conditional jumps
  // must match the form used.
  Emit(c, kCompareMemoryError, AluStore(kCmp), Reg(reg), Absolute(variable));
}
void CompVariableToX86reg(EmitterContext& c, uint32_t variable, X86Reg reg) {
  Emit(c, kCompareMemoryError, AluLoad(kCmp), Reg(reg), Absolute(variable));
}
void CompX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest) {
  // Flags come from dest - source.
  Emit(c, "CompX86RegToX86Reg\nUnknown x86 Register", AluLoad(kCmp), Reg(dest), RegOp(source));
}

void SbbConstFromX86Reg(EmitterContext& c, uint32_t value, X86Reg reg) {
  // Subtracts the value and the carry, which holds the borrow of the lower half: for 0x100000000 -
  // 1 the low word becomes 0xFFFFFFFF with a borrow, and the high word 1 - 0 - 1 = 0.
  EmitAluImmediate(c, "SbbConstFromX86Reg\nUnknown x86 Register", kSbb, reg, value);
}
void SbbVariableFromX86reg(EmitterContext& c, uint32_t variable, X86Reg reg) {
  Emit(c, "SbbVariableFromX86reg\nUnknown x86 Register", AluLoad(kSbb), Reg(reg), Absolute(variable));
}
void SbbX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest) {
  Emit(c, "SbbX86RegToX86Reg\nUnknown x86 Register", AluLoad(kSbb), Reg(dest), RegOp(source));
}

void SubConstFromVariable(EmitterContext& c, uint32_t value, uint32_t variable) {
  Emit(c, nullptr, Op(0x81), Ext(kSub), Absolute(variable), Imm32(value));
}
void SubConstFromX86Reg(EmitterContext& c, uint32_t value, X86Reg reg) {
  EmitAluImmediate(c, "SubConstFromX86Reg\nUnknown x86 Register", kSub, reg, value);
}
void SubVariableFromX86reg(EmitterContext& c, uint32_t variable, X86Reg reg) {
  Emit(c, "SubVariableFromX86reg\nUnknown x86 Register", AluLoad(kSub), Reg(reg), Absolute(variable));
}
void SubX86regFromVariable(EmitterContext& c, X86Reg reg, uint32_t variable) {
  // The store form leaves variable - register in memory; the register keeps its value.
  Emit(c, "SubX86regFromVariable\nUnknown x86 Register", AluStore(kSub), Reg(reg), Absolute(variable));
}
void SubX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest) {
  // Computes dest - source into dest, so swapping the arguments changes the result.
  Emit(c, "SubX86RegToX86Reg\nUnknown x86 Register", AluLoad(kSub), Reg(dest), RegOp(source));
}

// In 32-bit code opcode 99 fills EDX with the sign of EAX, the dividend form that idivX86reg
// needs.
void Cwd(EmitterContext& c) { EmitPlain(c, Op(0x99)); }
// In 32-bit code opcode 98 sign-extends AX into EAX: 0x8000 becomes 0xFFFF8000.
void Cwde(EmitterContext& c) { EmitPlain(c, Op(0x98)); }

// The register number is added to the opcode, so ECX, number 1, gives 0x41. Inc and dec leave the
// carry flag alone and may stand between an add and its adc. These one-byte forms exist only in
// 32-bit code; 64-bit mode reads the same bytes as prefixes.
void IncX86reg(EmitterContext& c, X86Reg reg) { EmitPlusReg(c, "IncX86reg\nUnknown x86 Register", 0x40, reg); }
void DecX86reg(EmitterContext& c, X86Reg reg) { EmitPlusReg(c, "DecX86reg\nUnknown x86 Register", 0x48, reg); }

// The F7 group: /2 not, /3 neg, /4 mul, /5 imul, /6 div, /7 idiv (EDX:EAX).
void NotX86Reg(EmitterContext& c, X86Reg reg) {
  Emit(c, "NotX86Reg\nUnknown x86 Register", Op(0xF7), Ext(2), RegOp(reg));
}
void NegateX86reg(EmitterContext& c, X86Reg reg) {
  Emit(c, "NegateX86reg\nUnknown x86 Register", Op(0xF7), Ext(3), RegOp(reg));
}
void MulX86reg(EmitterContext& c, X86Reg reg) {
  // Multiplies EAX by the register as unsigned numbers and overwrites EDX with the high half:
  // 0xFFFFFFFF * 2 leaves EDX 1 and EAX 0xFFFFFFFE.
  Emit(c, "MulX86reg\nUnknown x86 Register", Op(0xF7), Ext(4), RegOp(reg));
}
void imulX86reg(EmitterContext& c, X86Reg reg) {
  // The signed form: the same operands mean -1 * 2, so EDX becomes 0xFFFFFFFF while EAX is again
  // 0xFFFFFFFE.
  Emit(c, "imulX86reg\nUnknown x86 Register", Op(0xF7), Ext(5), RegOp(reg));
}
void divX86reg(EmitterContext& c, X86Reg reg) {
  // Leaves the quotient in EAX and the remainder in EDX. EDX must be 0 beforehand for a plain
  // 32-bit dividend. A zero divisor, or a quotient beyond 32 bits, raises a processor exception.
  Emit(c, "divX86reg\nUnknown x86 Register", Op(0xF7), Ext(6), RegOp(reg));
}
void idivX86reg(EmitterContext& c, X86Reg reg) {
  // Rounds toward zero: -7 / 2 gives -3 with remainder -1. Besides a zero divisor, 0x80000000 / -1
  // also raises the exception, as its quotient does not fit.
  Emit(c, "idivX86reg\nUnknown x86 Register", Op(0xF7), Ext(7), RegOp(reg));
}
void ImulX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest) {
  // Keeps just the low 32 bits of the product, which are the same for signed and unsigned
  // operands, and does not use EDX:EAX implicitly.
  Emit(c, "ImulX86RegToX86Reg\nUnknown x86 Register", TwoByte(0xAF), Reg(dest), RegOp(source));
}
