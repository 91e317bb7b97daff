// x87 loads, stores, arithmetic and compares.
#include "platform/DisplayError.h"
#include "x86/Emitter.h"
#include "x86/Encoding.h"

using namespace encoding;

namespace {

// Opcode of each memory format and the /digit of its load and stores.
struct Format {
  // The opcode fixes the width and type in memory; the digits in the ModRM reg field choose
  // between load, store and store with pop.
  uint8_t opcode;
  uint8_t load;
  int8_t store;  // < 0: the format has a popping store only
  uint8_t storePop;
};
constexpr Format kSingle{0xD9, 0, 2, 3};
constexpr Format kDouble{0xDD, 0, 2, 3};
constexpr Format kInt32{0xDB, 0, 2, 3};
// The -1 in store makes Store refuse a call without pop, since x87 has no such instruction for
// 64-bit integers.
constexpr Format kInt64{0xDF, 5, -1, 7};

// stackTop mirrors the hardware's top-of-stack number while code is emitted. A load lowers it, and
// the mask wraps 0 to 7.
void Push(int& stackTop) { stackTop = (stackTop - 1) & 7; }
// The reverse step after a pop: 6 becomes 7, and 7 wraps to 0.
void Popped(int& stackTop) { stackTop = (stackTop + 1) & 7; }

// stackTop moves only when the load was really emitted; after a refusal it still matches the code
// in the buffer.
void Load(EmitterContext& c, int& stackTop, const char* error, Format format, const Operand& source) {
  if (Emit(c, error, Op(format.opcode), Ext(format.load), source)) Push(stackTop);
}

void Store(EmitterContext& c, int& stackTop, const char* error, Format format, const Operand& dest, bool pop) {
  // Checked before Emit because the cast below would turn -1 into 255, which is no valid digit.
  if (!pop && format.store < 0) {
    DisplayError("fpuStoreIntegerQword\nA 64-bit integer store must pop");
    return;
  }
  // The trailing test of pop matters: a plain store leaves the value in st(0), so stackTop must
  // stay.
  if (Emit(c, error, Op(format.opcode), Ext(pop ? format.storePop : uint8_t(format.store)), dest) && pop) {
    Popped(stackTop);
  }
}

// /digit of the D8 (st(0), st(i) and dword), DC (qword) rows.
enum Arith : uint8_t { kFadd = 0, kFmul = 1, kFcom = 2, kFcomp = 3, kFsub = 4, kFsubr = 5, kFdiv = 6, kFdivr = 7 };

// The result goes to st(0): st(0) = st(0) op st(reg), and the x87 stack keeps its depth.
void WithReg(EmitterContext& c, const char* error, Arith op, int reg) {
  Emit(c, error, Op(0xD8), Ext(op), StackOp(reg));
}
// The DE row names sub and div from st(i)'s side: st(i) = st(i) - st(0) is
// FSUBP with the digit that the D8 row uses for FSUBR (likewise FDIVP).
void WithRegPop(EmitterContext& c, const char* error, Arith op, int reg) {
  // Indexed by Arith. kFsub (4) yields digit 5, so fpuSubRegPop with register 1 emits DE E9, which
  // is st(1) = st(1) - st(0) followed by a pop.
  constexpr uint8_t kPopDigit[8] = {0, 1, 2, 3, kFsubr, kFsub, kFdivr, kFdiv};
  Emit(c, error, Op(0xDE), Ext(kPopDigit[op]), StackOp(reg));
}
// Row D8 reads the memory operand as a 32-bit float and widens it before the operation with st(0).
void WithDword(EmitterContext& c, const char* error, Arith op, const Operand& source) {
  Emit(c, error, Op(0xD8), Ext(op), source);
}
// Row DC takes the same digits but reads a 64-bit float.
void WithQword(EmitterContext& c, const char* error, Arith op, const Operand& source) {
  Emit(c, error, Op(0xDC), Ext(op), source);
}
Arith Compare(bool pop) { return pop ? kFcomp : kFcom; }

}  // namespace

// This and the next three work on st(0) in place, so they need no stackTop.
void fpuAbs(EmitterContext& c) { EmitPlain(c, Op(0xD9, 0xE1)); }
void fpuNeg(EmitterContext& c) { EmitPlain(c, Op(0xD9, 0xE0)); }
// Rounds st(0) to an integer by the rounding mode in the control word, which fpuLoadControl can
// change beforehand.
void fpuRound(EmitterContext& c) { EmitPlain(c, Op(0xD9, 0xFC)); }
void fpuSqrt(EmitterContext& c) { EmitPlain(c, Op(0xD9, 0xFA)); }
// Moves the hardware's top without loading anything: register contents and their empty marks stay
// as they are.
void fpuDecStack(EmitterContext& c, int& stackTop) {
  EmitPlain(c, Op(0xD9, 0xF6));
  Push(stackTop);
}
// Raises the top but does not mark the old st(0) as empty. To discard a value, call fpuFree with 0
// first; otherwise a later load into that register overflows the x87 stack.
void fpuIncStack(EmitterContext& c, int& stackTop) {
  EmitPlain(c, Op(0xD9, 0xF7));
  Popped(stackTop);
}
// Swaps st(0) with st(reg). The stack depth does not change, but whoever tracks which value sits
// where has to swap the two entries.
void fpuExchange(EmitterContext& c, int reg) {
  Emit(c, "fpuExchange\nUnknown x86 Register: %i", Op(0xD9), Ext(1), StackOp(reg));
}
// Marks st(reg) as empty; the top does not move.
void fpuFree(EmitterContext& c, int reg) {
  Emit(c, "fpuFree\nUnknown x86 Register", Op(0xDD), Ext(0), StackOp(reg));
}
// Loads the 16-bit control word, which holds the rounding mode, precision and exception masks; two
// bytes are read at variable.
void fpuLoadControl(EmitterContext& c, uint32_t variable) { Emit(c, nullptr, Op(0xD9), Ext(5), Absolute(variable)); }
// Writes two bytes. Saving the control word this way lets fpuLoadControl restore it later.
void fpuStoreControl(EmitterContext& c, uint32_t variable) { Emit(c, nullptr, Op(0xD9), Ext(7), Absolute(variable)); }
// Copies the status word to AX, so the low half of EAX is lost. After a compare the result is in
// its condition bits.
void fpuStoreStatus(EmitterContext& c) { EmitPlain(c, Op(0xDF, 0xE0)); }

// Pushes a copy of st(reg). reg counts from the top before the push, so 0 duplicates st(0), and
// the original is then found at reg + 1.
void fpuLoadReg(EmitterContext& c, int& stackTop, int reg) {
  if (Emit(c, "fpuLoadReg\nUnknown x86 Register:%i", Op(0xD9), Ext(0), StackOp(reg))) Push(stackTop);
}
void fpuLoadDword(EmitterContext& c, int& stackTop, uint32_t variable) {
  Load(c, stackTop, nullptr, kSingle, Absolute(variable));
}
// addrReg holds a host address; EBP and ESP are refused because the form has no displacement.
void fpuLoadDwordFromX86Reg(EmitterContext& c, int& stackTop, X86Reg addrReg) {
  Load(c, stackTop, "fpuLoadDwordFromX86Reg\nUnknown x86 Register", kSingle, Pointer(addrReg));
}
// addrReg holds a guest address, so MemBase is added and EBP is allowed.
void fpuLoadDwordFromN64Mem(EmitterContext& c, int& stackTop, X86Reg addrReg) {
  Load(c, stackTop, "fpuLoadDwordFromN64Mem\nUnknown x86 Register", kSingle, N64Mem(c, addrReg));
}
// Reads eight bytes as a 64-bit float.
void fpuLoadQword(EmitterContext& c, int& stackTop, uint32_t variable) {
  Load(c, stackTop, nullptr, kDouble, Absolute(variable));
}
void fpuLoadQwordFromX86Reg(EmitterContext& c, int& stackTop, X86Reg addrReg) {
  Load(c, stackTop, "fpuLoadQwordFromX86Reg\nUnknown x86 Register", kDouble, Pointer(addrReg));
}
void fpuLoadQwordFromN64Mem(EmitterContext& c, int& stackTop, X86Reg addrReg) {
  Load(c, stackTop, "fpuLoadQwordFromN64Mem\nUnknown x86 Register", kDouble, N64Mem(c, addrReg));
}
// Reads a signed 32-bit integer and converts it to floating point during the push: 0xFFFFFFFF
// loads as -1.0.
void fpuLoadIntegerDword(EmitterContext& c, int& stackTop, uint32_t variable) {
  Load(c, stackTop, nullptr, kInt32, Absolute(variable));
}
void fpuLoadIntegerDwordFromX86Reg(EmitterContext& c, int& stackTop, X86Reg addrReg) {
  Load(c, stackTop, "fpuLoadIntegerDwordFromX86Reg\nUnknown x86 Register", kInt32, Pointer(addrReg));
}
void fpuLoadIntDwordFromN64Mem(EmitterContext& c, int& stackTop, X86Reg addrReg) {
  Load(c, stackTop, "fpuLoadIntDwordFromN64Mem\nUnknown x86 Register", kInt32, N64Mem(c, addrReg));
}
// Signed 64-bit integer, eight bytes; the x87 registers hold each such value exactly.
void fpuLoadIntegerQword(EmitterContext& c, int& stackTop, uint32_t variable) {
  Load(c, stackTop, nullptr, kInt64, Absolute(variable));
}
void fpuLoadIntegerQwordFromX86Reg(EmitterContext& c, int& stackTop, X86Reg addrReg) {
  Load(c, stackTop, "fpuLoadIntegerDwordFromX86Reg\nUnknown x86 Register", kInt64, Pointer(addrReg));
}

// Rounds st(0) to a 32-bit float on its way to memory. Without pop, st(0) keeps its unrounded
// value.
void fpuStoreDword(EmitterContext& c, int& stackTop, uint32_t variable, bool pop) {
  Store(c, stackTop, nullptr, kSingle, Absolute(variable), pop);
}
void fpuStoreDwordFromX86Reg(EmitterContext& c, int& stackTop, X86Reg addrReg, bool pop) {
  Store(c, stackTop, "fpuStoreIntegerQwordFromX86Reg\nUnknown x86 Register", kSingle, Pointer(addrReg), pop);
}
// Guest store through MemBase; stackTop changes only with pop.
void fpuStoreDwordToN64Mem(EmitterContext& c, int& stackTop, X86Reg addrReg, bool pop) {
  Store(c, stackTop, "fpuStoreDwordToN64Mem\nUnknown x86 Register", kSingle, N64Mem(c, addrReg), pop);
}
// Writes eight bytes at the host address in addrReg.
void fpuStoreQwordFromX86Reg(EmitterContext& c, int& stackTop, X86Reg addrReg, bool pop) {
  Store(c, stackTop, "fpuStoreQwordFromX86Reg\nUnknown x86 Register", kDouble, Pointer(addrReg), pop);
}
// Converts to a signed 32-bit integer by the rounding mode in the control word, so a truncating
// store needs that mode loaded first.
void fpuStoreIntegerDword(EmitterContext& c, int& stackTop, uint32_t variable, bool pop) {
  Store(c, stackTop, nullptr, kInt32, Absolute(variable), pop);
}
void fpuStoreIntegerDwordFromX86Reg(EmitterContext& c, int& stackTop, X86Reg addrReg, bool pop) {
  Store(c, stackTop, "fpuStoreIntegerDwordFromX86Reg\nUnknown x86 Register", kInt32, Pointer(addrReg), pop);
}
// pop has to be true: otherwise the error is shown, nothing is emitted and stackTop stays.
void fpuStoreIntegerQword(EmitterContext& c, int& stackTop, uint32_t variable, bool pop) {
  Store(c, stackTop, nullptr, kInt64, Absolute(variable), pop);
}
void fpuStoreIntegerQwordFromX86Reg(EmitterContext& c, int& stackTop, X86Reg addrReg, bool pop) {
  Store(c, stackTop, "fpuStoreIntegerQwordFromX86Reg\nUnknown x86 Register", kInt64, Pointer(addrReg), pop);
}

void fpuAddReg(EmitterContext& c, int reg) { WithReg(c, "fpuAddReg\nUnknown x86 Register", kFadd, reg); }
// The sum goes to st(reg), then st(0) is popped, so the result is found at reg - 1; with register
// 1 it is the new st(0).
void fpuAddRegPop(EmitterContext& c, int reg) { WithRegPop(c, "fpuAddReg\nUnknown x86 Register", kFadd, reg); }
void fpuAddDword(EmitterContext& c, uint32_t variable) { WithDword(c, nullptr, kFadd, Absolute(variable)); }
void fpuAddDwordRegPointer(EmitterContext& c, X86Reg addrReg) {
  WithDword(c, "fpuAddDwordRegPointer\nUnknown x86 Register", kFadd, Pointer(addrReg));
}
void fpuAddQword(EmitterContext& c, uint32_t variable) { WithQword(c, nullptr, kFadd, Absolute(variable)); }
void fpuAddQwordRegPointer(EmitterContext& c, X86Reg addrReg) {
  WithQword(c, "fpuAddQwordRegPointer\nUnknown x86 Register", kFadd, Pointer(addrReg));
}

// Computes st(0) - st(reg) into st(0).
void fpuSubReg(EmitterContext& c, int reg) { WithReg(c, "fpuSubReg\nUnknown x86 Register", kFsub, reg); }
// Computes st(reg) - st(0), the opposite order from fpuSubReg, because the target is st(reg) here.
void fpuSubRegPop(EmitterContext& c, int reg) { WithRegPop(c, "fpuSubRegPop\nUnknown x86 Register", kFsub, reg); }
// Computes st(0) - variable: with 2 in st(0) and 5 in memory the result is -3.
void fpuSubDword(EmitterContext& c, uint32_t variable) { WithDword(c, nullptr, kFsub, Absolute(variable)); }
void fpuSubDwordRegPointer(EmitterContext& c, X86Reg addrReg) {
  WithDword(c, "fpuSubDwordRegPointer\nUnknown x86 Register", kFsub, Pointer(addrReg));
}
// Computes variable - st(0): with 2 in st(0) and 5 in memory the result is 3. This spares loading
// the variable first.
void fpuSubDwordReverse(EmitterContext& c, uint32_t variable) { WithDword(c, nullptr, kFsubr, Absolute(variable)); }
void fpuSubQword(EmitterContext& c, uint32_t variable) { WithQword(c, nullptr, kFsub, Absolute(variable)); }
void fpuSubQwordRegPointer(EmitterContext& c, X86Reg addrReg) {
  WithQword(c, "fpuSubQwordRegPointer\nUnknown x86 Register", kFsub, Pointer(addrReg));
}
// The same reversed order with a 64-bit float in memory.
void fpuSubQwordReverse(EmitterContext& c, uint32_t variable) { WithQword(c, nullptr, kFsubr, Absolute(variable)); }

void fpuMulReg(EmitterContext& c, int reg) { WithReg(c, "fpuMulReg\nUnknown x86 Register", kFmul, reg); }
// Multiplies into st(reg) and pops; the order of the factors does not matter, so the digit is the
// same as in fpuMulReg.
void fpuMulRegPop(EmitterContext& c, int reg) { WithRegPop(c, "fpuMulReg\nUnknown x86 Register", kFmul, reg); }
void fpuMulDword(EmitterContext& c, uint32_t variable) { WithDword(c, nullptr, kFmul, Absolute(variable)); }
void fpuMulDwordRegPointer(EmitterContext& c, X86Reg addrReg) {
  WithDword(c, "fpuMulDwordRegPointer\nUnknown x86 Register", kFmul, Pointer(addrReg));
}
void fpuMulQword(EmitterContext& c, uint32_t variable) { WithQword(c, nullptr, kFmul, Absolute(variable)); }
void fpuMulQwordRegPointer(EmitterContext& c, X86Reg addrReg) {
  WithQword(c, "fpuMulQwordRegPointer\nUnknown x86 Register", kFmul, Pointer(addrReg));
}

// Computes st(0) / st(reg) into st(0).
void fpuDivReg(EmitterContext& c, int reg) { WithReg(c, "fpuDivReg\nUnknown x86 Register", kFdiv, reg); }
// The quotient is st(reg) / st(0), stored in st(reg) before the pop; kPopDigit turns digit 6 into
// 7 for this.
void fpuDivRegPop(EmitterContext& c, int reg) { WithRegPop(c, "fpuDivReg\nUnknown x86 Register", kFdiv, reg); }
void fpuDivDword(EmitterContext& c, uint32_t variable) { WithDword(c, nullptr, kFdiv, Absolute(variable)); }
void fpuDivDwordRegPointer(EmitterContext& c, X86Reg addrReg) {
  WithDword(c, "fpuDivDwordRegPointer\nUnknown x86 Register", kFdiv, Pointer(addrReg));
}
// Computes variable / st(0): with 2 in st(0) and 10 in memory the result is 5, while fpuDivDword
// gives 0.2.
void fpuDivDwordReverse(EmitterContext& c, uint32_t variable) { WithDword(c, nullptr, kFdivr, Absolute(variable)); }
void fpuDivQword(EmitterContext& c, uint32_t variable) { WithQword(c, nullptr, kFdiv, Absolute(variable)); }
void fpuDivQwordRegPointer(EmitterContext& c, X86Reg addrReg) {
  WithQword(c, "fpuDivQwordRegPointer\nUnknown x86 Register", kFdiv, Pointer(addrReg));
}
void fpuDivQwordReverse(EmitterContext& c, uint32_t variable) { WithQword(c, nullptr, kFdivr, Absolute(variable)); }

// Compares st(0) with st(reg) and leaves the result in the x87 status word, not in the CPU flags;
// fpuStoreStatus brings it to AX. With pop, st(0) is dropped after the compare.
void fpuComReg(EmitterContext& c, int reg, bool pop) {
  WithReg(c, "fpuComReg\nUnknown x86 Register", Compare(pop), reg);
}
// The variable is a 32-bit float and stands on the right: "less" means st(0) < variable.
void fpuComDword(EmitterContext& c, uint32_t variable, bool pop) {
  WithDword(c, nullptr, Compare(pop), Absolute(variable));
}
void fpuComDwordRegPointer(EmitterContext& c, X86Reg addrReg, bool pop) {
  WithDword(c, "fpuComDwordRegPointer\nUnknown x86 Register", Compare(pop), Pointer(addrReg));
}
// Like fpuComDword, but with eight bytes read as a 64-bit float.
void fpuComQword(EmitterContext& c, uint32_t variable, bool pop) {
  WithQword(c, nullptr, Compare(pop), Absolute(variable));
}
// addrReg is a host address and cannot be EBP or ESP.
void fpuComQwordRegPointer(EmitterContext& c, X86Reg addrReg, bool pop) {
  WithQword(c, "fpuComQwordRegPointer\nUnknown x86 Register", Compare(pop), Pointer(addrReg));
}
