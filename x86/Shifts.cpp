// Shifts of a register or a variable, by CL or by a count; double shifts.
#include "x86/Emitter.h"
#include "x86/Encoding.h"

using namespace encoding;

namespace {

// /digit of the shift group (D3 by CL, C1 by an immediate).
enum Shift : uint8_t { kShl = 4, kShr = 5, kSar = 7 };

// The emitted code takes its count from CL at run time, so the count must be in ECX by then. The
// processor uses the low five bits: a count of 33 shifts by 1.
void ShiftByCl(EmitterContext& c, const char* error, Shift shift, X86Reg reg) {
  Emit(c, error, Op(0xD3), Ext(shift), RegOp(reg));
}
// target can be a register or a variable. The count byte is emitted as given; the processor masks
// it to 0..31, so 32 leaves the target unchanged.
void ShiftByCount(EmitterContext& c, const char* error, Shift shift, const Operand& target, uint8_t count) {
  Emit(c, error, Op(0xC1), Ext(shift), target, Imm8(count));
}

}  // namespace

void ShiftLeftSign(EmitterContext& c, X86Reg reg) {
  ShiftByCl(c, "ShiftLeftSign\nUnknown x86 Register", kShl, reg);
}
void ShiftLeftSignImmed(EmitterContext& c, X86Reg reg, uint8_t count) {
  ShiftByCount(c, "ShiftLeftSignImmed\nUnknown x86 Register", kShl, RegOp(reg), count);
}
void ShiftRightSign(EmitterContext& c, X86Reg reg) {
  ShiftByCl(c, "ShiftRightSign\nUnknown x86 Register", kSar, reg);
}
// Copies of the sign bit move in from the top: 0x80000000 by 4 gives 0xF8000000.
void ShiftRightSignImmed(EmitterContext& c, X86Reg reg, uint8_t count) {
  ShiftByCount(c, "ShiftRightSignImmed\nUnknown x86 Register", kSar, RegOp(reg), count);
}
void ShiftRightUnsign(EmitterContext& c, X86Reg reg) {
  ShiftByCl(c, "ShiftRightUnsign\nUnknown x86 Register", kShr, reg);
}
// Zeros move in from the top: 0x80000000 by 4 gives 0x08000000.
void ShiftRightUnsignImmed(EmitterContext& c, X86Reg reg, uint8_t count) {
  ShiftByCount(c, "ShiftRightUnsignImmed\nUnknown x86 Register", kShr, RegOp(reg), count);
}

// dest moves left by CL and its free low bits are filled from the top of source, which does not
// change. For a 64-bit left shift, do this on the high half before shifting the low half.
void ShiftLeftDouble(EmitterContext& c, X86Reg dest, X86Reg source) {
  Emit(c, "ShiftLeftDouble\nUnknown x86 Register", TwoByte(0xA5), Reg(source), RegOp(dest));
}
// With count 8, dest 0x11223344 and source 0xAABBCCDD give 0x223344AA.
void ShiftLeftDoubleImmed(EmitterContext& c, X86Reg dest, X86Reg source, uint8_t count) {
  Emit(c, "ShiftLeftDoubleImmed\nUnknown x86 Register", TwoByte(0xA4), Reg(source), RegOp(dest), Imm8(count));
}
// The mirror case: the free high bits of dest come from the bottom of source, so a 64-bit right
// shift treats the low half first.
void ShiftRightDouble(EmitterContext& c, X86Reg dest, X86Reg source) {
  Emit(c, "ShiftRightDouble\nUnknown x86 Register", TwoByte(0xAD), Reg(source), RegOp(dest));
}
// With count 8, dest 0x11223344 and source 0xAABBCCDD give 0xDD112233.
void ShiftRightDoubleImmed(EmitterContext& c, X86Reg dest, X86Reg source, uint8_t count) {
  Emit(c, "ShiftRightDoubleImmed\nUnknown x86 Register", TwoByte(0xAC), Reg(source), RegOp(dest), Imm8(count));
}

// Shifts the dword in memory directly, so no host register is needed.
void ShiftLeftSignVariableImmed(EmitterContext& c, uint32_t variable, uint8_t count) {
  ShiftByCount(c, nullptr, kShl, Absolute(variable), count);
}
// Keeps the sign of the dword in memory; ShiftRightUnsignVariableImmed brings in zeros instead.
void ShiftRightSignVariableImmed(EmitterContext& c, uint32_t variable, uint8_t count) {
  ShiftByCount(c, nullptr, kSar, Absolute(variable), count);
}
void ShiftRightUnsignVariableImmed(EmitterContext& c, uint32_t variable, uint8_t count) {
  ShiftByCount(c, nullptr, kShr, Absolute(variable), count);
}
