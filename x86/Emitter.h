#pragma once

#include <cstdint>

#include "x86/EmitterContext.h"

// Each operation appends one host instruction at c.CodePos and advances it.
// Operands follow the order in which the operation's name mentions them
// (source before destination: AddConstToX86Reg(c, value, reg) is
// "add reg, value"); displacements follow the register they offset, pop
// flags come last, and the x87 stack-top counter comes right after c. The
// double shifts, whose names mention no operand, take (dest, source) as
// the instruction does. Name parts:
//   Variable       [absolute 32-bit address]
//   N64Mem         [reg + c.MemBase] (Disp: + an 8-bit offset, Disp32: + 32 bits);
//                  reg not ESP
//   X86Pointer     [reg], reg not EBP or ESP (Disp: [reg + disp8], reg not ESP)
//   X86regPointer  [base + index]; the base may not be EBP or ESP (with a Disp
//                  it may be EBP), the index never ESP
// An operand the form cannot encode shows the operation's error text through
// DisplayError and nothing is emitted. Operations take no label texts for
// their variables or targets: nothing keeps a listing of the emitted code.

// Integer arithmetic and logic. Immediates on a register take the short
// sign-extended form when they fit in a byte.
void AdcX86regToVariable(EmitterContext& c, X86Reg reg, uint32_t variable);
void AdcConstToVariable(EmitterContext& c, int8_t value, uint32_t variable);
void AdcConstToX86Reg(EmitterContext& c, uint32_t value, X86Reg reg);
void AdcVariableToX86reg(EmitterContext& c, uint32_t variable, X86Reg reg);
void AdcX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest);
void AddConstToVariable(EmitterContext& c, uint32_t value, uint32_t variable);
void AddConstToX86Reg(EmitterContext& c, uint32_t value, X86Reg reg);
void AddVariableToX86reg(EmitterContext& c, uint32_t variable, X86Reg reg);
void AddX86regToVariable(EmitterContext& c, X86Reg reg, uint32_t variable);
void AddX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest);
void AndConstToVariable(EmitterContext& c, uint32_t value, uint32_t variable);
void AndConstToX86Reg(EmitterContext& c, uint32_t value, X86Reg reg);
// and reg, [variable + index * multiplier]; ESP as index means no index.
void AndVariableDispToX86Reg(EmitterContext& c, uint32_t variable, X86Reg index, int multiplier, X86Reg reg);
void AndVariableToX86Reg(EmitterContext& c, uint32_t variable, X86Reg reg);
void AndX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest);
void AndVariableToX86regHalf(EmitterContext& c, uint32_t variable, X86Reg reg);
void AndX86RegToVariable(EmitterContext& c, X86Reg reg, uint32_t variable);
void AndX86RegHalfToX86RegHalf(EmitterContext& c, X86Reg source, X86Reg dest);
void CompConstToVariable(EmitterContext& c, uint32_t value, uint32_t variable);
void CompConstToX86reg(EmitterContext& c, uint32_t value, X86Reg reg);
void CompX86regToVariable(EmitterContext& c, X86Reg reg, uint32_t variable);
void CompVariableToX86reg(EmitterContext& c, uint32_t variable, X86Reg reg);
void CompX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest);
void Cwd(EmitterContext& c);   // CDQ: EDX = sign of EAX
void Cwde(EmitterContext& c);  // EAX = sign-extended AX
void DecX86reg(EmitterContext& c, X86Reg reg);
void divX86reg(EmitterContext& c, X86Reg reg);
void idivX86reg(EmitterContext& c, X86Reg reg);
void imulX86reg(EmitterContext& c, X86Reg reg);
void ImulX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest);
void IncX86reg(EmitterContext& c, X86Reg reg);
void MulX86reg(EmitterContext& c, X86Reg reg);
void NegateX86reg(EmitterContext& c, X86Reg reg);
void NotX86Reg(EmitterContext& c, X86Reg reg);
void OrConstToVariable(EmitterContext& c, uint32_t value, uint32_t variable);
void OrConstToX86Reg(EmitterContext& c, uint32_t value, X86Reg reg);
void OrVariableToX86Reg(EmitterContext& c, uint32_t variable, X86Reg reg);
void OrVariableToX86regHalf(EmitterContext& c, uint32_t variable, X86Reg reg);
void OrX86RegToVariable(EmitterContext& c, X86Reg reg, uint32_t variable);
void OrX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest);
void SbbConstFromX86Reg(EmitterContext& c, uint32_t value, X86Reg reg);
void SbbVariableFromX86reg(EmitterContext& c, uint32_t variable, X86Reg reg);
void SbbX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest);
void SubConstFromVariable(EmitterContext& c, uint32_t value, uint32_t variable);
void SubConstFromX86Reg(EmitterContext& c, uint32_t value, X86Reg reg);
void SubVariableFromX86reg(EmitterContext& c, uint32_t variable, X86Reg reg);
void SubX86regFromVariable(EmitterContext& c, X86Reg reg, uint32_t variable);
void SubX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest);
void TestConstToX86Reg(EmitterContext& c, uint32_t value, X86Reg reg);
void TestVariable(EmitterContext& c, uint32_t value, uint32_t variable);
void TestX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest);
void XorConstToVariable(EmitterContext& c, uint32_t value, uint32_t variable);
void XorConstToX86Reg(EmitterContext& c, uint32_t value, X86Reg reg);
void XorVariableToX86reg(EmitterContext& c, uint32_t variable, X86Reg reg);
void XorX86RegToVariable(EmitterContext& c, X86Reg reg, uint32_t variable);
void XorX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest);

// Moves and address arithmetic.
// lea reg, [index * multiplier]; multiplier 2, 4 or 8, index not ESP.
void LeaX86regScaled(EmitterContext& c, X86Reg index, int multiplier, X86Reg reg);
// lea dest, [source + offset]
void LeaSourceAndOffset(EmitterContext& c, X86Reg source, uint32_t offset, X86Reg dest);
void MoveConstByteToN64Mem(EmitterContext& c, uint8_t value, X86Reg addrReg);
void MoveConstByteToVariable(EmitterContext& c, uint8_t value, uint32_t variable);
void MoveConstByteToX86regPointer(EmitterContext& c, uint8_t value, X86Reg base, X86Reg index);
void MoveConstHalfToN64Mem(EmitterContext& c, uint16_t value, X86Reg addrReg);
void MoveConstHalfToVariable(EmitterContext& c, uint16_t value, uint32_t variable);
void MoveConstHalfToX86regPointer(EmitterContext& c, uint16_t value, X86Reg base, X86Reg index);
void MoveConstToN64Mem(EmitterContext& c, uint32_t value, X86Reg addrReg);
void MoveConstToN64MemDisp(EmitterContext& c, uint32_t value, X86Reg addrReg, int8_t disp);
void MoveConstToN64MemDisp32(EmitterContext& c, uint32_t value, X86Reg addrReg, uint32_t disp);
void MoveConstToVariable(EmitterContext& c, uint32_t value, uint32_t variable);
void MoveConstToX86Pointer(EmitterContext& c, uint32_t value, X86Reg addrReg);
void MoveConstToX86reg(EmitterContext& c, uint32_t value, X86Reg reg);
void MoveConstToX86regPointer(EmitterContext& c, uint32_t value, X86Reg base, X86Reg index);
void MoveOffsetToX86reg(EmitterContext& c, uint32_t offset, X86Reg reg);
void MoveN64MemDispToX86reg(EmitterContext& c, X86Reg addrReg, int8_t disp, X86Reg reg);
void MoveN64MemToX86reg(EmitterContext& c, X86Reg addrReg, X86Reg reg);
void MoveN64MemToX86regByte(EmitterContext& c, X86Reg addrReg, X86Reg reg);
void MoveN64MemToX86regHalf(EmitterContext& c, X86Reg addrReg, X86Reg reg);
void MoveSxByteX86regPointerToX86reg(EmitterContext& c, X86Reg base, X86Reg index, X86Reg reg);
void MoveSxHalfX86regPointerToX86reg(EmitterContext& c, X86Reg base, X86Reg index, X86Reg reg);
void MoveSxN64MemToX86regByte(EmitterContext& c, X86Reg addrReg, X86Reg reg);
void MoveSxN64MemToX86regHalf(EmitterContext& c, X86Reg addrReg, X86Reg reg);
void MoveSxVariableToX86regByte(EmitterContext& c, uint32_t variable, X86Reg reg);
void MoveSxVariableToX86regHalf(EmitterContext& c, uint32_t variable, X86Reg reg);
void MoveSxX86PointerDispToX86regHalf(EmitterContext& c, X86Reg addrReg, int8_t disp, X86Reg reg);
// mov reg, [variable + index * multiplier]; ESP as index means no index.
void MoveVariableDispToX86Reg(EmitterContext& c, uint32_t variable, X86Reg index, int multiplier, X86Reg reg);
void MoveVariableToX86reg(EmitterContext& c, uint32_t variable, X86Reg reg);
void MoveVariableToX86regByte(EmitterContext& c, uint32_t variable, X86Reg reg);
void MoveVariableToX86regHalf(EmitterContext& c, uint32_t variable, X86Reg reg);
void MoveX86PointerToX86reg(EmitterContext& c, X86Reg addrReg, X86Reg reg);
// mov byte [addrReg], reg
void MoveX86regBytePointer(EmitterContext& c, X86Reg reg, X86Reg addrReg);
void MoveX86regByteToN64Mem(EmitterContext& c, X86Reg reg, X86Reg addrReg);
void MoveX86regByteToVariable(EmitterContext& c, X86Reg reg, uint32_t variable);
void MoveX86regByteToX86regPointer(EmitterContext& c, X86Reg reg, X86Reg base, X86Reg index);
void MoveX86regHalfToN64Mem(EmitterContext& c, X86Reg reg, X86Reg addrReg);
void MoveX86regHalfToVariable(EmitterContext& c, X86Reg reg, uint32_t variable);
void MoveX86regHalfToX86Pointer(EmitterContext& c, X86Reg reg, X86Reg addrReg);
void MoveX86regHalfToX86PointerDisp(EmitterContext& c, X86Reg reg, X86Reg addrReg, int8_t disp);
void MoveX86regHalfToX86regPointer(EmitterContext& c, X86Reg reg, X86Reg base, X86Reg index);
void MoveX86regPointerToX86reg(EmitterContext& c, X86Reg base, X86Reg index, X86Reg reg);
void MoveX86regPointerToX86regByte(EmitterContext& c, X86Reg base, X86Reg index, X86Reg reg);
void MoveX86regPointerToX86regDisp8(EmitterContext& c, X86Reg base, X86Reg index, int8_t disp, X86Reg reg);
void MoveX86regToN64Mem(EmitterContext& c, X86Reg reg, X86Reg addrReg);
void MoveX86regToN64MemDisp(EmitterContext& c, X86Reg reg, X86Reg addrReg, int8_t disp);
void MoveX86regToN64MemDisp32(EmitterContext& c, X86Reg reg, X86Reg addrReg, uint32_t disp);
void MoveX86regToVariable(EmitterContext& c, X86Reg reg, uint32_t variable);
void MoveX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest);
void MoveX86regToX86Pointer(EmitterContext& c, X86Reg reg, X86Reg addrReg);
void MoveX86regToX86regPointer(EmitterContext& c, X86Reg reg, X86Reg base, X86Reg index);
void MoveX86RegToX86regPointerDisp(EmitterContext& c, X86Reg reg, X86Reg base, X86Reg index, int8_t disp);
void MoveZxByteX86regPointerToX86reg(EmitterContext& c, X86Reg base, X86Reg index, X86Reg reg);
void MoveZxHalfX86regPointerToX86reg(EmitterContext& c, X86Reg base, X86Reg index, X86Reg reg);
void MoveZxN64MemToX86regByte(EmitterContext& c, X86Reg addrReg, X86Reg reg);
void MoveZxN64MemToX86regHalf(EmitterContext& c, X86Reg addrReg, X86Reg reg);
void MoveZxVariableToX86regByte(EmitterContext& c, uint32_t variable, X86Reg reg);
void MoveZxVariableToX86regHalf(EmitterContext& c, uint32_t variable, X86Reg reg);
void MoveZxX86PointerToX86regHalf(EmitterContext& c, X86Reg addrReg, X86Reg reg);
void MoveZxX86PointerDispToX86regHalf(EmitterContext& c, X86Reg addrReg, int8_t disp, X86Reg reg);
// dest = source when the condition holds: CMOVcc when c.HasCondMove, else a
// short jump on the opposite condition over a MOV.
void CondMoveEqual(EmitterContext& c, X86Reg source, X86Reg dest);
void CondMoveNotEqual(EmitterContext& c, X86Reg source, X86Reg dest);
void CondMoveGreater(EmitterContext& c, X86Reg source, X86Reg dest);
void CondMoveGreaterEqual(EmitterContext& c, X86Reg source, X86Reg dest);
void CondMoveLess(EmitterContext& c, X86Reg source, X86Reg dest);
void CondMoveLessEqual(EmitterContext& c, X86Reg source, X86Reg dest);

// Stack, calls and jumps. The Label forms emit the displacement given (as a
// rule 0, patched later with SetBranch8/SetBranch32 at CodePos - 1 or - 4).
void Push(EmitterContext& c, X86Reg reg);
void Pop(EmitterContext& c, X86Reg reg);
void PushImm32(EmitterContext& c, uint32_t value);
void Pushad(EmitterContext& c);
void Popad(EmitterContext& c);
void Ret(EmitterContext& c);
void BreakPoint(EmitterContext& c);
void Call_Direct(EmitterContext& c, uint32_t routine);     // call rel32 to the routine's address
void Call_Indirect(EmitterContext& c, uint32_t variable);  // call [variable]
void JmpLabel8(EmitterContext& c, int8_t disp);
void JmpLabel32(EmitterContext& c, uint32_t disp);
void JmpIndirectLabel32(EmitterContext& c, uint32_t variable);  // jmp [variable]
void JmpIndirectReg(EmitterContext& c, X86Reg reg);             // jmp [reg]
void JmpDirectReg(EmitterContext& c, X86Reg reg);               // jmp reg
void JumpX86Reg(EmitterContext& c, X86Reg reg);                 // jmp reg
void JaLabel8(EmitterContext& c, int8_t disp);
void JaLabel32(EmitterContext& c, uint32_t disp);
void JaeLabel8(EmitterContext& c, int8_t disp);
void JaeLabel32(EmitterContext& c, uint32_t disp);
void JbLabel8(EmitterContext& c, int8_t disp);
void JbLabel32(EmitterContext& c, uint32_t disp);
void JeLabel8(EmitterContext& c, int8_t disp);
void JeLabel32(EmitterContext& c, uint32_t disp);
void JneLabel8(EmitterContext& c, int8_t disp);
void JneLabel32(EmitterContext& c, uint32_t disp);
void JgLabel8(EmitterContext& c, int8_t disp);
void JgLabel32(EmitterContext& c, uint32_t disp);
void JgeLabel8(EmitterContext& c, int8_t disp);
void JgeLabel32(EmitterContext& c, uint32_t disp);
void JlLabel8(EmitterContext& c, int8_t disp);
void JlLabel32(EmitterContext& c, uint32_t disp);
void JleLabel8(EmitterContext& c, int8_t disp);
void JleLabel32(EmitterContext& c, uint32_t disp);
void JnsLabel8(EmitterContext& c, int8_t disp);
void JnsLabel32(EmitterContext& c, uint32_t disp);
void JsLabel32(EmitterContext& c, uint32_t disp);
void JecxzLabel8(EmitterContext& c, int8_t disp);

// Jump fix-ups: location is the displacement's first byte. SetBranch8 shows
// an error and leaves the byte as it was when the target is out of reach.
void SetBranch8(uint8_t* location, const uint8_t* target);
void SetBranch32(uint8_t* location, const uint8_t* target);

// Set on condition: a byte register (EAX..EDX) or a byte variable.
void Seta(EmitterContext& c, X86Reg reg);
void Setae(EmitterContext& c, X86Reg reg);
void Setb(EmitterContext& c, X86Reg reg);
void Setg(EmitterContext& c, X86Reg reg);
void Setl(EmitterContext& c, X86Reg reg);
void Setz(EmitterContext& c, X86Reg reg);
void Setnz(EmitterContext& c, X86Reg reg);
void SetaVariable(EmitterContext& c, uint32_t variable);
void SetbVariable(EmitterContext& c, uint32_t variable);
void SetgVariable(EmitterContext& c, uint32_t variable);
void SetgeVariable(EmitterContext& c, uint32_t variable);
void SetlVariable(EmitterContext& c, uint32_t variable);
void SetleVariable(EmitterContext& c, uint32_t variable);
void SetzVariable(EmitterContext& c, uint32_t variable);
void SetnzVariable(EmitterContext& c, uint32_t variable);

// Shifts: the plain forms shift by CL.
void ShiftLeftSign(EmitterContext& c, X86Reg reg);
void ShiftLeftSignImmed(EmitterContext& c, X86Reg reg, uint8_t count);
void ShiftRightSign(EmitterContext& c, X86Reg reg);
void ShiftRightSignImmed(EmitterContext& c, X86Reg reg, uint8_t count);
void ShiftRightUnsign(EmitterContext& c, X86Reg reg);
void ShiftRightUnsignImmed(EmitterContext& c, X86Reg reg, uint8_t count);
// shld/shrd dest, source (by CL or by count)
void ShiftLeftDouble(EmitterContext& c, X86Reg dest, X86Reg source);
void ShiftLeftDoubleImmed(EmitterContext& c, X86Reg dest, X86Reg source, uint8_t count);
void ShiftRightDouble(EmitterContext& c, X86Reg dest, X86Reg source);
void ShiftRightDoubleImmed(EmitterContext& c, X86Reg dest, X86Reg source, uint8_t count);
void ShiftLeftSignVariableImmed(EmitterContext& c, uint32_t variable, uint8_t count);
void ShiftRightSignVariableImmed(EmitterContext& c, uint32_t variable, uint8_t count);
void ShiftRightUnsignVariableImmed(EmitterContext& c, uint32_t variable, uint8_t count);

// x87. Register operands are stack indexes 0..7 (st(i)). Loads, popping
// stores and fpuDecStack/fpuIncStack keep the caller's stack-top counter
// (0..7): a push makes it (top - 1) & 7, a pop (top + 1) & 7. The store and
// compare forms pop when pop is true. fpuStoreIntegerQword* exist only as the
// popping store (the x87 has no non-popping 64-bit integer store).
void fpuAbs(EmitterContext& c);
void fpuNeg(EmitterContext& c);
void fpuRound(EmitterContext& c);
void fpuSqrt(EmitterContext& c);
void fpuDecStack(EmitterContext& c, int& stackTop);
void fpuIncStack(EmitterContext& c, int& stackTop);
void fpuExchange(EmitterContext& c, int reg);
void fpuFree(EmitterContext& c, int reg);
void fpuLoadControl(EmitterContext& c, uint32_t variable);
void fpuStoreControl(EmitterContext& c, uint32_t variable);
void fpuStoreStatus(EmitterContext& c);
void fpuLoadReg(EmitterContext& c, int& stackTop, int reg);
void fpuLoadDword(EmitterContext& c, int& stackTop, uint32_t variable);
void fpuLoadDwordFromX86Reg(EmitterContext& c, int& stackTop, X86Reg addrReg);
void fpuLoadDwordFromN64Mem(EmitterContext& c, int& stackTop, X86Reg addrReg);
void fpuLoadQword(EmitterContext& c, int& stackTop, uint32_t variable);
void fpuLoadQwordFromX86Reg(EmitterContext& c, int& stackTop, X86Reg addrReg);
void fpuLoadQwordFromN64Mem(EmitterContext& c, int& stackTop, X86Reg addrReg);
void fpuLoadIntegerDword(EmitterContext& c, int& stackTop, uint32_t variable);
void fpuLoadIntegerDwordFromX86Reg(EmitterContext& c, int& stackTop, X86Reg addrReg);
void fpuLoadIntDwordFromN64Mem(EmitterContext& c, int& stackTop, X86Reg addrReg);
void fpuLoadIntegerQword(EmitterContext& c, int& stackTop, uint32_t variable);
void fpuLoadIntegerQwordFromX86Reg(EmitterContext& c, int& stackTop, X86Reg addrReg);
void fpuStoreDword(EmitterContext& c, int& stackTop, uint32_t variable, bool pop);
void fpuStoreDwordFromX86Reg(EmitterContext& c, int& stackTop, X86Reg addrReg, bool pop);
void fpuStoreDwordToN64Mem(EmitterContext& c, int& stackTop, X86Reg addrReg, bool pop);
void fpuStoreQwordFromX86Reg(EmitterContext& c, int& stackTop, X86Reg addrReg, bool pop);
void fpuStoreIntegerDword(EmitterContext& c, int& stackTop, uint32_t variable, bool pop);
void fpuStoreIntegerDwordFromX86Reg(EmitterContext& c, int& stackTop, X86Reg addrReg, bool pop);
void fpuStoreIntegerQword(EmitterContext& c, int& stackTop, uint32_t variable, bool pop);
void fpuStoreIntegerQwordFromX86Reg(EmitterContext& c, int& stackTop, X86Reg addrReg, bool pop);
// Reg forms: st(0) op= st(i); Pop forms: st(i) op= st(0), then pop.
// Reverse forms: st(0) = memory op st(0).
void fpuAddReg(EmitterContext& c, int reg);
void fpuAddRegPop(EmitterContext& c, int reg);
void fpuAddDword(EmitterContext& c, uint32_t variable);
void fpuAddDwordRegPointer(EmitterContext& c, X86Reg addrReg);
void fpuAddQword(EmitterContext& c, uint32_t variable);
void fpuAddQwordRegPointer(EmitterContext& c, X86Reg addrReg);
void fpuSubReg(EmitterContext& c, int reg);
void fpuSubRegPop(EmitterContext& c, int reg);
void fpuSubDword(EmitterContext& c, uint32_t variable);
void fpuSubDwordRegPointer(EmitterContext& c, X86Reg addrReg);
void fpuSubDwordReverse(EmitterContext& c, uint32_t variable);
void fpuSubQword(EmitterContext& c, uint32_t variable);
void fpuSubQwordRegPointer(EmitterContext& c, X86Reg addrReg);
void fpuSubQwordReverse(EmitterContext& c, uint32_t variable);
void fpuMulReg(EmitterContext& c, int reg);
void fpuMulRegPop(EmitterContext& c, int reg);
void fpuMulDword(EmitterContext& c, uint32_t variable);
void fpuMulDwordRegPointer(EmitterContext& c, X86Reg addrReg);
void fpuMulQword(EmitterContext& c, uint32_t variable);
void fpuMulQwordRegPointer(EmitterContext& c, X86Reg addrReg);
void fpuDivReg(EmitterContext& c, int reg);
void fpuDivRegPop(EmitterContext& c, int reg);
void fpuDivDword(EmitterContext& c, uint32_t variable);
void fpuDivDwordRegPointer(EmitterContext& c, X86Reg addrReg);
void fpuDivDwordReverse(EmitterContext& c, uint32_t variable);
void fpuDivQword(EmitterContext& c, uint32_t variable);
void fpuDivQwordRegPointer(EmitterContext& c, X86Reg addrReg);
void fpuDivQwordReverse(EmitterContext& c, uint32_t variable);
void fpuComReg(EmitterContext& c, int reg, bool pop);
void fpuComDword(EmitterContext& c, uint32_t variable, bool pop);
void fpuComDwordRegPointer(EmitterContext& c, X86Reg addrReg, bool pop);
void fpuComQword(EmitterContext& c, uint32_t variable, bool pop);
void fpuComQwordRegPointer(EmitterContext& c, X86Reg addrReg, bool pop);
