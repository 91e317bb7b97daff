// dest = source when a condition holds. Hosts without CMOVcc get the
// opposite short jump over a plain MOV; both leave the same registers.
#include "x86/Emitter.h"
#include "x86/Encoding.h"

using namespace encoding;

namespace {

void CondMove(EmitterContext& c, const char* error, Condition condition, X86Reg source, X86Reg dest) {
  if (c.HasCondMove) {
    Emit(c, error, TwoByte(uint8_t(0x40 | condition)), Reg(dest), RegOp(source));
    return;
  }
  // Both registers are checked before anything is emitted, as a failure at the MOV would leave a
  // stray jump behind.
  if (!CheckRegister(error, source) || !CheckRegister(error, dest)) return;
  // Opposite conditions differ only in the lowest bit: equal is 4 and not equal 5, so
  // CondMoveEqual emits 0x75 here.
  EmitPlain(c, Op(uint8_t(0x70 | (condition ^ 1))), Imm8(0));
  // Must be taken before the MOV advances CodePos.
  uint8_t* skip = c.CodePos - 1;
  MoveX86RegToX86Reg(c, source, dest);
  SetBranch8(skip, c.CodePos);
}

}  // namespace

void CondMoveEqual(EmitterContext& c, X86Reg source, X86Reg dest) {
  CondMove(c, "CondMoveEqual\nUnknown x86 Register", kEqual, source, dest);
}
void CondMoveNotEqual(EmitterContext& c, X86Reg source, X86Reg dest) {
  CondMove(c, "CondMoveNotEqual\nUnknown x86 Register", kNotEqual, source, dest);
}
void CondMoveGreater(EmitterContext& c, X86Reg source, X86Reg dest) {
  CondMove(c, "CondMoveGreater\nUnknown x86 Register", kGreater, source, dest);
}
void CondMoveGreaterEqual(EmitterContext& c, X86Reg source, X86Reg dest) {
  CondMove(c, "CondMoveGreaterEqual\nUnknown x86 Register", kGreaterEqual, source, dest);
}
void CondMoveLess(EmitterContext& c, X86Reg source, X86Reg dest) {
  CondMove(c, "CondMoveLess\nUnknown x86 Register", kLess, source, dest);
}
void CondMoveLessEqual(EmitterContext& c, X86Reg source, X86Reg dest) {
  CondMove(c, "CondMoveLessEqual\nUnknown x86 Register", kLessEqual, source, dest);
}
