// Stack, calls, jumps, their fix-ups and set-on-condition.
#include <cstddef>
#include <cstring>

#include "platform/DisplayError.h"
#include "x86/Emitter.h"
#include "x86/Encoding.h"

using namespace encoding;

namespace {

// Encodes stack operations, calls, jumps and set-on-condition at the context's current code
// position. Each conditional family has a base opcode whose low four bits are free, so OR-ing in
// the condition number picks the instruction. A forward jump is emitted with a placeholder
// displacement, which SetBranch8 or SetBranch32 fills in once the target is known; it is the last
// field of the jump, so it ends at CodePos right after emission.
void Jump8(EmitterContext& c, Condition condition, int8_t disp) {
  EmitPlain(c, Op(uint8_t(0x70 | condition)), Imm8(uint8_t(disp)));
}
void Jump32(EmitterContext& c, Condition condition, uint32_t disp) {
  EmitPlain(c, TwoByte(uint8_t(0x80 | condition)), Imm32(disp));
}
// SETcc writes 0 or 1 to the low byte and leaves the upper 24 bits of the register as they were,
// so a caller that needs a 32-bit value must clear or extend them. Numbers 4 to 7 would mean AH,
// CH, DH and BH, hence the limit to EAX..EDX.
void SetOnCondition(EmitterContext& c, const char* error, Condition condition, X86Reg reg) {
  Emit(c, error, TwoByte(uint8_t(0x90 | condition)), Ext(0), ByteRegOp(reg));
}
void SetVariableOnCondition(EmitterContext& c, Condition condition, uint32_t variable) {
  Emit(c, nullptr, TwoByte(uint8_t(0x90 | condition)), Ext(0), Absolute(variable));
}

}  // namespace

void Push(EmitterContext& c, X86Reg reg) { EmitPlusReg(c, "Push\nUnknown x86 Register", 0x50, reg); }
void Pop(EmitterContext& c, X86Reg reg) { EmitPlusReg(c, "Pop\nUnknown x86 Register", 0x58, reg); }
void PushImm32(EmitterContext& c, uint32_t value) { EmitPlain(c, Op(0x68), Imm32(value)); }
void Pushad(EmitterContext& c) { EmitPlain(c, Op(0x60)); }
void Popad(EmitterContext& c) { EmitPlain(c, Op(0x61)); }
void Ret(EmitterContext& c) { EmitPlain(c, Op(0xC3)); }
void BreakPoint(EmitterContext& c) { EmitPlain(c, Op(0xCC)); }

// The displacement counts from the end of the 5-byte call.
void Call_Direct(EmitterContext& c, uint32_t routine) {
  // Unsigned wrap-around covers backward calls: from 0x2000 to 0x1000 gives 0x1000 - 0x2005 =
  // 0xFFFFEFFB. The result depends on where the call is emitted, so the bytes cannot be moved
  // elsewhere unchanged.
  EmitPlain(c, Op(0xE8), Imm32(routine - (HostAddress(c.CodePos) + 5)));
}
// The target is read from the variable when the call runs, so storing a new address there
// redirects code already emitted.
void Call_Indirect(EmitterContext& c, uint32_t variable) {
  Emit(c, nullptr, Op(0xFF), Ext(2), Absolute(variable));
}

void JmpLabel8(EmitterContext& c, int8_t disp) { EmitPlain(c, Op(0xEB), Imm8(uint8_t(disp))); }
void JmpLabel32(EmitterContext& c, uint32_t disp) { EmitPlain(c, Op(0xE9), Imm32(disp)); }
void JmpIndirectLabel32(EmitterContext& c, uint32_t variable) {
  Emit(c, nullptr, Op(0xFF), Ext(4), Absolute(variable));
}
void JmpIndirectReg(EmitterContext& c, X86Reg reg) {
  Emit(c, "JmpIndirectReg\nUnknown x86 Register", Op(0xFF), Ext(4), Pointer(reg));
}
void JmpDirectReg(EmitterContext& c, X86Reg reg) {
  Emit(c, "JmpDirectReg\nUnknown x86 Register", Op(0xFF), Ext(4), RegOp(reg));
}
// Emits the same bytes as JmpDirectReg; only the error text differs.
void JumpX86Reg(EmitterContext& c, X86Reg reg) {
  Emit(c, "JumpX86Reg: Unknown reg", Op(0xFF), Ext(4), RegOp(reg));
}

// Above and below compare as unsigned, greater and less as signed: after comparing 0xFFFFFFFF with
// 1, JaLabel8 jumps but JgLabel8 does not.
void JaLabel8(EmitterContext& c, int8_t disp) { Jump8(c, kAbove, disp); }
void JaLabel32(EmitterContext& c, uint32_t disp) { Jump32(c, kAbove, disp); }
void JaeLabel8(EmitterContext& c, int8_t disp) { Jump8(c, kAboveEqual, disp); }
void JaeLabel32(EmitterContext& c, uint32_t disp) { Jump32(c, kAboveEqual, disp); }
void JbLabel8(EmitterContext& c, int8_t disp) { Jump8(c, kBelow, disp); }
void JbLabel32(EmitterContext& c, uint32_t disp) { Jump32(c, kBelow, disp); }
void JeLabel8(EmitterContext& c, int8_t disp) { Jump8(c, kEqual, disp); }
void JeLabel32(EmitterContext& c, uint32_t disp) { Jump32(c, kEqual, disp); }
void JneLabel8(EmitterContext& c, int8_t disp) { Jump8(c, kNotEqual, disp); }
void JneLabel32(EmitterContext& c, uint32_t disp) { Jump32(c, kNotEqual, disp); }
void JgLabel8(EmitterContext& c, int8_t disp) { Jump8(c, kGreater, disp); }
void JgLabel32(EmitterContext& c, uint32_t disp) { Jump32(c, kGreater, disp); }
void JgeLabel8(EmitterContext& c, int8_t disp) { Jump8(c, kGreaterEqual, disp); }
void JgeLabel32(EmitterContext& c, uint32_t disp) { Jump32(c, kGreaterEqual, disp); }
void JlLabel8(EmitterContext& c, int8_t disp) { Jump8(c, kLess, disp); }
void JlLabel32(EmitterContext& c, uint32_t disp) { Jump32(c, kLess, disp); }
void JleLabel8(EmitterContext& c, int8_t disp) { Jump8(c, kLessEqual, disp); }
void JleLabel32(EmitterContext& c, uint32_t disp) { Jump32(c, kLessEqual, disp); }
void JnsLabel8(EmitterContext& c, int8_t disp) { Jump8(c, kNotSign, disp); }
void JnsLabel32(EmitterContext& c, uint32_t disp) { Jump32(c, kNotSign, disp); }
void JsLabel32(EmitterContext& c, uint32_t disp) { Jump32(c, kSign, disp); }
// Tests ECX for zero instead of the flags. The instruction has no 32-bit displacement form, so its
// target must stay within short reach.
void JecxzLabel8(EmitterContext& c, int8_t disp) { EmitPlain(c, Op(0xE3), Imm8(uint8_t(disp))); }

// An unpatched short jump would run on into whatever follows it, so a target
// out of reach is reported and the byte left for the caller to see.
void SetBranch8(uint8_t* location, const uint8_t* target) {
  // The processor counts from the end of the jump, which is location + 1 because the displacement
  // byte comes last. A jump back to its own opcode at location - 1 gives -2, stored as 0xFE.
  std::ptrdiff_t distance = target - (location + 1);
  if (distance < -128 || distance > 127) {
    DisplayError("SetBranch8\nJump distance out of range: %ld", long(distance));
    return;
  }
  *location = uint8_t(int8_t(distance));
}
void SetBranch32(uint8_t* location, const uint8_t* target) {
  uint32_t distance = uint32_t(target - (location + 4));
  // The field can lie at any alignment within the code, hence a byte copy rather than a store
  // through a uint32_t pointer.
  std::memcpy(location, &distance, sizeof distance);
}

void Seta(EmitterContext& c, X86Reg reg) { SetOnCondition(c, "Seta\nUnknown x86 Register", kAbove, reg); }
void Setae(EmitterContext& c, X86Reg reg) { SetOnCondition(c, "Seta\nUnknown x86 Register", kAboveEqual, reg); }
void Setb(EmitterContext& c, X86Reg reg) { SetOnCondition(c, "Setb\nUnknown x86 Register", kBelow, reg); }
void Setg(EmitterContext& c, X86Reg reg) { SetOnCondition(c, "Setg\nUnknown x86 Register", kGreater, reg); }
void Setl(EmitterContext& c, X86Reg reg) { SetOnCondition(c, "Setl\nUnknown x86 Register", kLess, reg); }
void Setz(EmitterContext& c, X86Reg reg) { SetOnCondition(c, "Setz\nUnknown x86 Register", kEqual, reg); }
void Setnz(EmitterContext& c, X86Reg reg) { SetOnCondition(c, "Setnz\nUnknown x86 Register", kNotEqual, reg); }
// The variable forms store a single byte; the other three bytes of a 32-bit variable keep their
// contents.
void SetaVariable(EmitterContext& c, uint32_t variable) { SetVariableOnCondition(c, kAbove, variable); }
void SetbVariable(EmitterContext& c, uint32_t variable) { SetVariableOnCondition(c, kBelow, variable); }
void SetgVariable(EmitterContext& c, uint32_t variable) { SetVariableOnCondition(c, kGreater, variable); }
void SetgeVariable(EmitterContext& c, uint32_t variable) { SetVariableOnCondition(c, kGreaterEqual, variable); }
void SetlVariable(EmitterContext& c, uint32_t variable) { SetVariableOnCondition(c, kLess, variable); }
void SetleVariable(EmitterContext& c, uint32_t variable) { SetVariableOnCondition(c, kLessEqual, variable); }
void SetzVariable(EmitterContext& c, uint32_t variable) { SetVariableOnCondition(c, kEqual, variable); }
void SetnzVariable(EmitterContext& c, uint32_t variable) { SetVariableOnCondition(c, kNotEqual, variable); }
