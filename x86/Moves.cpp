// Integer moves of 8, 16 and 32 bits, the extending loads and LEA.
#include "platform/DisplayError.h"
#include "x86/Emitter.h"
#include "x86/Encoding.h"

using namespace encoding;

namespace {

// In the store opcodes the reg field is the source and r/m the target; in the load opcodes it is
// the other way round. Half() turns the 32-bit ones into 16-bit moves; the byte moves have opcodes
// of their own.
constexpr Opcode kStore8 = Op(0x88), kStore32 = Op(0x89), kLoad8 = Op(0x8A), kLoad32 = Op(0x8B);
// Both need Ext(0) in the reg field, and the immediate must be as wide as the move.
constexpr Opcode kStoreConst8 = Op(0xC6), kStoreConst32 = Op(0xC7);
constexpr Opcode kLea = Op(0x8D);
// The suffix names the width that is read; without a prefix the target is a full 32-bit register,
// so no old bits remain in it.
constexpr Opcode kZxByte = TwoByte(0xB6), kZxHalf = TwoByte(0xB7);
constexpr Opcode kSxByte = TwoByte(0xBE), kSxHalf = TwoByte(0xBF);

// Each of these texts serves more than one operation, so the name on display may be that of a
// sibling of the one that was called.
constexpr const char* kConstToN64MemError = "MoveConstToN64Mem\nUnknown x86 Register";
constexpr const char* kConstToPointerError = "MoveConstToX86regPointer\nUnhandled x86 Register";
constexpr const char* kZxBytePointerError = "MoveZxByteX86regPointerToX86reg\nUnhandled x86 Register";
constexpr const char* kZxHalfPointerError = "MoveZxHalfX86regPointerToX86reg\nUnhandled x86 Register";
constexpr const char* kSxVariableError = "MoveSxVariableToX86regHalf\nUnknown x86 Register";
constexpr const char* kZxVariableError = "MoveZxVariableToX86regHalf\nUnknown x86 Register";
constexpr const char* kVariableToRegError = "MoveVariableToX86reg\nUnknown x86 Register";
constexpr const char* kRegToVariableError = "MoveX86regToVariable\nUnknown x86 Register";
constexpr const char* kPointerToRegError = "MoveX86regPointerToX86reg\nUnhandled x86 Register";
constexpr const char* kRegToPointerError = "MoveX86regBytePointer\nUnknown x86 Register";

}  // namespace

// The multiplier 1 would be a plain move and ESP cannot be an index; LEA
// refuses both rather than encode something else.
void LeaX86regScaled(EmitterContext& c, X86Reg index, int multiplier, X86Reg reg) {
  // These two checks come before Emit because the Scaled operand itself accepts both: multiplier 1
  // has a valid scale, and ESP would mean "no index" and load the constant 0.
  if (multiplier == 1) {
    DisplayError("LEA\nInvalid x86 multiplier");
  } else if (index == x86_ESP) {
    DisplayError("LEA\nESP is invalid");
  } else {
    // The zero displacement is still emitted, so the instruction is 7 bytes: EAX = ECX * 4 is 8D
    // 04 8D and four zero bytes.
    Emit(c, {"LEA\nUnknown x86 Register", "LEA\nInvalid x86 multiplier"}, kLea, Reg(reg), Scaled(index, multiplier, 0));
  }
}
// Adds without touching the flags and leaves source intact. The sum wraps at 32 bits, so offset
// 0xFFFFFFFC subtracts 4. source cannot be ESP.
void LeaSourceAndOffset(EmitterContext& c, X86Reg source, uint32_t offset, X86Reg dest) {
  Emit(c, "LeaSourceAndOffset\nUnknown x86 Register", kLea, Reg(dest), PointerDisp32(source, offset));
}

// addrReg holds a guest address; MemBase goes into the displacement as it stands at emit time, so
// a later change of MemBase does not reach code already written.
void MoveConstByteToN64Mem(EmitterContext& c, uint8_t value, X86Reg addrReg) {
  Emit(c, "MoveConstByteToN64Mem\nUnknown x86 Register", kStoreConst8, Ext(0), N64Mem(c, addrReg), Imm8(value));
}
void MoveConstByteToVariable(EmitterContext& c, uint8_t value, uint32_t variable) {
  Emit(c, nullptr, kStoreConst8, Ext(0), Absolute(variable), Imm8(value));
}
// The address is base + index with no MemBase added. base cannot be EBP or ESP, index cannot be
// ESP.
void MoveConstByteToX86regPointer(EmitterContext& c, uint8_t value, X86Reg base, X86Reg index) {
  Emit(c, "MoveConstByteToX86regPointer\nUnhandled x86 Register", kStoreConst8, Ext(0), Indexed(base, index), Imm8(value));
}
// The prefix shrinks the immediate as well as the store, so it has to be Imm16: with four bytes
// the processor would run the last two as the next instruction.
void MoveConstHalfToN64Mem(EmitterContext& c, uint16_t value, X86Reg addrReg) {
  Emit(c, kConstToN64MemError, Half(kStoreConst32), Ext(0), N64Mem(c, addrReg), Imm16(value));
}
void MoveConstHalfToVariable(EmitterContext& c, uint16_t value, uint32_t variable) {
  Emit(c, nullptr, Half(kStoreConst32), Ext(0), Absolute(variable), Imm16(value));
}
// Writes two bytes at base + index and leaves their neighbours alone.
void MoveConstHalfToX86regPointer(EmitterContext& c, uint16_t value, X86Reg base, X86Reg index) {
  Emit(c, kConstToPointerError, Half(kStoreConst32), Ext(0), Indexed(base, index), Imm16(value));
}
void MoveConstToN64Mem(EmitterContext& c, uint32_t value, X86Reg addrReg) {
  Emit(c, kConstToN64MemError, kStoreConst32, Ext(0), N64Mem(c, addrReg), Imm32(value));
}
// The cast sign-extends disp: -4 becomes 0xFFFFFFFC, and adding it to MemBase wraps round to
// MemBase - 4.
void MoveConstToN64MemDisp(EmitterContext& c, uint32_t value, X86Reg addrReg, int8_t disp) {
  Emit(c, kConstToN64MemError, kStoreConst32, Ext(0), N64Mem(c, addrReg, uint32_t(disp)), Imm32(value));
}
// For offsets beyond the int8_t range of MoveConstToN64MemDisp; the instruction has the same
// length, since N64Mem uses a 32-bit displacement either way.
void MoveConstToN64MemDisp32(EmitterContext& c, uint32_t value, X86Reg addrReg, uint32_t disp) {
  Emit(c, kConstToN64MemError, kStoreConst32, Ext(0), N64Mem(c, addrReg, disp), Imm32(value));
}
// Needs no free host register: address and value are both part of the 10-byte instruction.
void MoveConstToVariable(EmitterContext& c, uint32_t value, uint32_t variable) {
  Emit(c, nullptr, kStoreConst32, Ext(0), Absolute(variable), Imm32(value));
}
// addrReg holds a host address, so MemBase is not added. With no displacement in the form, EBP is
// refused as well as ESP.
void MoveConstToX86Pointer(EmitterContext& c, uint32_t value, X86Reg addrReg) {
  Emit(c, "MoveConstToX86Pointer\nUnknown x86 Register", kStoreConst32, Ext(0), Pointer(addrReg), Imm32(value));
}
// Always the ModRM form with a full immediate, also for 0: the bytes have a
// fixed length, and no flags change (XOR would clear them).
void MoveConstToX86reg(EmitterContext& c, uint32_t value, X86Reg reg) {
  // Six bytes for any register: C7, ModRM and the dword; EBX gets C7 C3.
  Emit(c, "MoveConstToX86reg\nUnknown x86 Register", kStoreConst32, Ext(0), RegOp(reg), Imm32(value));
}
void MoveConstToX86regPointer(EmitterContext& c, uint32_t value, X86Reg base, X86Reg index) {
  Emit(c, kConstToPointerError, kStoreConst32, Ext(0), Indexed(base, index), Imm32(value));
}
// Emits the same bytes as MoveConstToX86reg; only the error text differs.
void MoveOffsetToX86reg(EmitterContext& c, uint32_t offset, X86Reg reg) {
  Emit(c, "MoveOffsetToX86reg\nUnknown x86 Register", kStoreConst32, Ext(0), RegOp(reg), Imm32(offset));
}

// disp is signed, so -4 reads the dword just below the guest address in addrReg. reg may equal
// addrReg, as the address is formed before the load.
void MoveN64MemDispToX86reg(EmitterContext& c, X86Reg addrReg, int8_t disp, X86Reg reg) {
  Emit(c, "MoveN64MemDispToX86reg\nUnknown x86 Register", kLoad32, Reg(reg), N64Mem(c, addrReg, uint32_t(disp)));
}
void MoveN64MemToX86reg(EmitterContext& c, X86Reg addrReg, X86Reg reg) {
  Emit(c, "MoveN64MemToX86reg\nUnknown x86 Register", kLoad32, Reg(reg), N64Mem(c, addrReg));
}
// Replaces the low 8 bits of reg and keeps the other 24. reg must be EAX to EDX; addrReg may be
// any general register but ESP.
void MoveN64MemToX86regByte(EmitterContext& c, X86Reg addrReg, X86Reg reg) {
  Emit(c, "MoveN64MemToX86regByte\nInvalid x86 Register", kLoad8, Reg8(reg), N64Mem(c, addrReg));
}
// Bits 16 to 31 of reg keep their old value; the MoveSx and MoveZx loads define them.
void MoveN64MemToX86regHalf(EmitterContext& c, X86Reg addrReg, X86Reg reg) {
  Emit(c, "MoveN64MemToX86regHalf\nUnknown x86 Register", Half(kLoad32), Reg(reg), N64Mem(c, addrReg));
}

// A byte of 0x80 arrives as 0xFFFFFF80. reg can be any general register, since the byte limit
// concerns a register used as a byte, not this 32-bit target.
void MoveSxByteX86regPointerToX86reg(EmitterContext& c, X86Reg base, X86Reg index, X86Reg reg) {
  Emit(c, kZxBytePointerError, kSxByte, Reg(reg), Indexed(base, index));
}
// Reads two bytes at base + index; 0x8000 arrives as 0xFFFF8000.
void MoveSxHalfX86regPointerToX86reg(EmitterContext& c, X86Reg base, X86Reg index, X86Reg reg) {
  Emit(c, kZxHalfPointerError, kSxHalf, Reg(reg), Indexed(base, index));
}
// Guest byte load with the sign carried through bit 31; MoveZxN64MemToX86regByte clears those bits
// instead.
void MoveSxN64MemToX86regByte(EmitterContext& c, X86Reg addrReg, X86Reg reg) {
  Emit(c, "MoveSxN64MemToX86regByte\nInvalid x86 Register", kSxByte, Reg(reg), N64Mem(c, addrReg));
}
void MoveSxN64MemToX86regHalf(EmitterContext& c, X86Reg addrReg, X86Reg reg) {
  Emit(c, "MoveSxN64MemToX86regHalf\nUnknown x86 Register", kSxHalf, Reg(reg), N64Mem(c, addrReg));
}
// Reads just one byte at variable, so the bytes after it have no influence on reg.
void MoveSxVariableToX86regByte(EmitterContext& c, uint32_t variable, X86Reg reg) {
  Emit(c, kSxVariableError, kSxByte, Reg(reg), Absolute(variable));
}
void MoveSxVariableToX86regHalf(EmitterContext& c, uint32_t variable, X86Reg reg) {
  Emit(c, kSxVariableError, kSxHalf, Reg(reg), Absolute(variable));
}
// The byte displacement makes EBP usable as addrReg, which the plain pointer forms refuse. disp is
// sign-extended by the processor.
void MoveSxX86PointerDispToX86regHalf(EmitterContext& c, X86Reg addrReg, int8_t disp, X86Reg reg) {
  Emit(c, "MoveSxX86PointerDispToX86regHalf\nUnknown x86 Register", kSxHalf, Reg(reg), PointerDisp8(addrReg, disp));
}

// A table lookup with variable as the table's address: index 5 and multiplier 4 load the dword at
// variable + 20. Multiplier 1 is accepted here, unlike in LeaX86regScaled.
void MoveVariableDispToX86Reg(EmitterContext& c, uint32_t variable, X86Reg index, int multiplier, X86Reg reg) {
  Emit(c, {"MoveVariableDispToX86Reg\nUnknown x86 Register", "Move\nInvalid x86 multiplier"}, kLoad32, Reg(reg),
       Scaled(index, multiplier, variable));
}
void MoveVariableToX86reg(EmitterContext& c, uint32_t variable, X86Reg reg) {
  Emit(c, kVariableToRegError, kLoad32, Reg(reg), Absolute(variable));
}
// Only EAX to EDX have the low byte this form names; the upper 24 bits of reg stay.
void MoveVariableToX86regByte(EmitterContext& c, uint32_t variable, X86Reg reg) {
  Emit(c, "MoveVariableToX86regByte\nUnknown x86 Register", kLoad8, Reg8(reg), Absolute(variable));
}
// Merges two bytes into the low half of reg and keeps the upper half.
void MoveVariableToX86regHalf(EmitterContext& c, uint32_t variable, X86Reg reg) {
  Emit(c, kVariableToRegError, Half(kLoad32), Reg(reg), Absolute(variable));
}
// Loads from a host address, without MemBase; EBP and ESP are refused as addrReg.
void MoveX86PointerToX86reg(EmitterContext& c, X86Reg addrReg, X86Reg reg) {
  Emit(c, "MoveX86regPointerToX86reg\nUnknown x86 Register", kLoad32, Reg(reg), Pointer(addrReg));
}

// Mind the order of the parameters: value first, address second. The value must be in EAX to EDX,
// the address in any general register but EBP and ESP.
void MoveX86regBytePointer(EmitterContext& c, X86Reg reg, X86Reg addrReg) {
  Emit(c, kRegToPointerError, kStore8, Reg8(reg), Pointer(addrReg));
}
// Stores the low 8 bits of reg at the guest address; only reg is bound to EAX to EDX.
void MoveX86regByteToN64Mem(EmitterContext& c, X86Reg reg, X86Reg addrReg) {
  Emit(c, "MoveX86regByteToN64Mem\nUnknown x86 Register", kStore8, Reg8(reg), N64Mem(c, addrReg));
}
void MoveX86regByteToVariable(EmitterContext& c, X86Reg reg, uint32_t variable) {
  Emit(c, "MoveX86regByteToVariable\nUnknown x86 Register", kStore8, Reg8(reg), Absolute(variable));
}
// Three registers take part with two limits: the value needs a byte register, while base excludes
// EBP and ESP and index excludes ESP.
void MoveX86regByteToX86regPointer(EmitterContext& c, X86Reg reg, X86Reg base, X86Reg index) {
  Emit(c, "MoveX86regByteToX86regPointer\nUnhandled x86 Register", kStore8, Reg8(reg), Indexed(base, index));
}
// Stores the low 16 bits. Unlike the byte store it takes any general register as reg, since all of
// them have a 16-bit low half.
void MoveX86regHalfToN64Mem(EmitterContext& c, X86Reg reg, X86Reg addrReg) {
  Emit(c, "MoveX86regHalfToN64Mem\nUnknown x86 Register", Half(kStore32), Reg(reg), N64Mem(c, addrReg));
}
void MoveX86regHalfToVariable(EmitterContext& c, X86Reg reg, uint32_t variable) {
  Emit(c, kRegToVariableError, Half(kStore32), Reg(reg), Absolute(variable));
}
// addrReg is a host address; two bytes are written.
void MoveX86regHalfToX86Pointer(EmitterContext& c, X86Reg reg, X86Reg addrReg) {
  Emit(c, kRegToPointerError, Half(kStore32), Reg(reg), Pointer(addrReg));
}
// Signed byte displacement, so EBP works as addrReg; disp -2 writes the two bytes just below the
// address.
void MoveX86regHalfToX86PointerDisp(EmitterContext& c, X86Reg reg, X86Reg addrReg, int8_t disp) {
  Emit(c, kRegToPointerError, Half(kStore32), Reg(reg), PointerDisp8(addrReg, disp));
}
void MoveX86regHalfToX86regPointer(EmitterContext& c, X86Reg reg, X86Reg base, X86Reg index) {
  Emit(c, "MoveX86regHalfToX86regPointer\nUnhandled x86 Register", Half(kStore32), Reg(reg), Indexed(base, index));
}

// If EBP holds one part of the address, pass it as index: the sum is the same and only base
// refuses it.
void MoveX86regPointerToX86reg(EmitterContext& c, X86Reg base, X86Reg index, X86Reg reg) {
  Emit(c, kPointerToRegError, kLoad32, Reg(reg), Indexed(base, index));
}
// Loads into the low byte of reg and keeps its upper 24 bits, so reg must be EAX to EDX.
void MoveX86regPointerToX86regByte(EmitterContext& c, X86Reg base, X86Reg index, X86Reg reg) {
  Emit(c, "MoveX86regPointerToX86regByte\nUnknown x86 Register", kLoad8, Reg8(reg), Indexed(base, index));
}
// With a displacement present EBP is accepted as base; ESP stays refused in both places. A disp of
// 4 reads the dword after the one at base + index.
void MoveX86regPointerToX86regDisp8(EmitterContext& c, X86Reg base, X86Reg index, int8_t disp, X86Reg reg) {
  Emit(c, kPointerToRegError, kLoad32, Reg(reg), IndexedDisp8(base, index, disp));
}

// Guest store of all 32 bits. The value may come from ESP, but addrReg cannot be ESP.
void MoveX86regToN64Mem(EmitterContext& c, X86Reg reg, X86Reg addrReg) {
  Emit(c, "MoveX86regToN64Mem\nUnknown x86 Register", kStore32, Reg(reg), N64Mem(c, addrReg));
}
// disp is sign-extended before it joins MemBase, so negative offsets reach below addrReg.
void MoveX86regToN64MemDisp(EmitterContext& c, X86Reg reg, X86Reg addrReg, int8_t disp) {
  Emit(c, "MoveX86regToN64MemDisp\nUnknown x86 Register", kStore32, Reg(reg), N64Mem(c, addrReg, uint32_t(disp)));
}
// The offset and MemBase are added at emit time, modulo 2^32, into a single displacement.
void MoveX86regToN64MemDisp32(EmitterContext& c, X86Reg reg, X86Reg addrReg, uint32_t disp) {
  Emit(c, "MoveX86regToN64MemDisp32\nUnknown x86 Register", kStore32, Reg(reg), N64Mem(c, addrReg, disp));
}
void MoveX86regToVariable(EmitterContext& c, X86Reg reg, uint32_t variable) {
  Emit(c, kRegToVariableError, kStore32, Reg(reg), Absolute(variable));
}
// Uses the load opcode, hence dest in the reg field. Equal registers are not filtered out: a
// two-byte move without effect is emitted.
void MoveX86RegToX86Reg(EmitterContext& c, X86Reg source, X86Reg dest) {
  Emit(c, "MoveX86RegToX86Reg\nUnknown x86 Register", kLoad32, Reg(dest), RegOp(source));
}
// Host address without displacement, so addrReg cannot be EBP or ESP.
void MoveX86regToX86Pointer(EmitterContext& c, X86Reg reg, X86Reg addrReg) {
  Emit(c, "MoveX86regToX86Pointer\nUnknown x86 Register", kStore32, Reg(reg), Pointer(addrReg));
}
void MoveX86regToX86regPointer(EmitterContext& c, X86Reg reg, X86Reg base, X86Reg index) {
  Emit(c, "MoveX86regToX86regPointer\nUnhandled x86 Register", kStore32, Reg(reg), Indexed(base, index));
}
// The dword counterpart of MoveX86regToX86regPointer for a nearby field: base + index + disp, with
// disp from -128 to 127 and EBP allowed as base.
void MoveX86RegToX86regPointerDisp(EmitterContext& c, X86Reg reg, X86Reg base, X86Reg index, int8_t disp) {
  Emit(c, "MoveX86RegToX86regPointerDisp: ESP is invalid", kStore32, Reg(reg), IndexedDisp8(base, index, disp));
}

// Bits 8 to 31 of reg become 0, so a byte of 0x80 arrives as 0x00000080.
void MoveZxByteX86regPointerToX86reg(EmitterContext& c, X86Reg base, X86Reg index, X86Reg reg) {
  Emit(c, kZxBytePointerError, kZxByte, Reg(reg), Indexed(base, index));
}
void MoveZxHalfX86regPointerToX86reg(EmitterContext& c, X86Reg base, X86Reg index, X86Reg reg) {
  Emit(c, kZxHalfPointerError, kZxHalf, Reg(reg), Indexed(base, index));
}
// The previous content of reg is gone afterwards, in contrast to MoveN64MemToX86regByte, which
// merges.
void MoveZxN64MemToX86regByte(EmitterContext& c, X86Reg addrReg, X86Reg reg) {
  Emit(c, "MoveZxN64MemToX86regByte\nInvalid x86 Register", kZxByte, Reg(reg), N64Mem(c, addrReg));
}
void MoveZxN64MemToX86regHalf(EmitterContext& c, X86Reg addrReg, X86Reg reg) {
  Emit(c, "MoveZxN64MemToX86regHalf\nUnknown x86 Register", kZxHalf, Reg(reg), N64Mem(c, addrReg));
}
void MoveZxVariableToX86regByte(EmitterContext& c, uint32_t variable, X86Reg reg) {
  Emit(c, kZxVariableError, kZxByte, Reg(reg), Absolute(variable));
}
// Reads two bytes and clears the upper half: 0x8000 arrives as 0x00008000.
void MoveZxVariableToX86regHalf(EmitterContext& c, uint32_t variable, X86Reg reg) {
  Emit(c, kZxVariableError, kZxHalf, Reg(reg), Absolute(variable));
}
// Works on a host address; for EBP use the form with a displacement, which accepts it with disp 0.
void MoveZxX86PointerToX86regHalf(EmitterContext& c, X86Reg addrReg, X86Reg reg) {
  Emit(c, "MoveZxX86PointerToX86regHalf\nUnknown x86 Register", kZxHalf, Reg(reg), Pointer(addrReg));
}
// The zero-extending twin of MoveSxX86PointerDispToX86regHalf, with the same limits: any addrReg
// but ESP, disp from -128 to 127.
void MoveZxX86PointerDispToX86regHalf(EmitterContext& c, X86Reg addrReg, int8_t disp, X86Reg reg) {
  Emit(c, "MoveZxX86PointerDispToX86regHalf\nUnknown x86 Register", kZxHalf, Reg(reg), PointerDisp8(addrReg, disp));
}
