/*
 * Turns an opcode, a register field, an operand and an immediate into machine code at CodePos.
 * Emit assembles into a local buffer while a Check keeps the first operand that has no encoding,
 * then either shows the error text or commits the bytes in one step, so CodePos moves by whole
 * instructions. FieldBits has to run before EncodeOperand, which folds the reg bits into the ModRM
 * byte. EmitAluImmediate picks the immediate size and goes through Emit, while EmitPlusReg checks
 * its register first and then uses EmitPlain, which refuses nothing.
 */
#include "x86/Encoding.h"

#include <cstring>

#include "platform/DisplayError.h"

namespace encoding {

namespace {

// Hardware register codes by register number; index 0 (no register) unused.
constexpr uint8_t kRegCode[9] = {0, 0, 3, 1, 2, 6, 7, 5, 4};

bool IsIn(int value, int first, int last) { return value >= first && value <= last; }
bool IsGeneral(int r) { return IsIn(r, x86_EAX, x86_ESP); }
// Stops at EDX because byte instructions read codes 4 to 7 as AH, CH, DH and BH: ESI (code 6)
// would silently name DH.
bool IsByte(int r) { return IsIn(r, x86_EAX, x86_EDX); }
// Without a displacement EBP as base means "absolute", and ESP as r/m means
// "SIB follows"; neither can be a plain base there.
bool IsPlainBase(int r) { return IsIn(r, x86_EAX, x86_EDI); }
// ESP as an r/m base or SIB index means "SIB follows" / "no index".
bool IsDispBase(int r) { return IsIn(r, x86_EAX, x86_EBP); }

// Gives the power of two for the SIB scale field; -1 marks a multiplier the hardware lacks, such
// as 3, and makes Check refuse it.
int ScaleBits(int multiplier) {
  switch (multiplier) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return -1;
  }
}

// One instruction assembled off to the side so that a refused operand
// leaves the code buffer untouched.
class Assembly {
 public:
  void Byte(uint8_t b) { bytes_[count_++] = b; }
  // Low byte first, as x86 expects: 0x12345678 with size 4 becomes 78 56 34 12, and with size 1
  // just 78.
  void Value(uint32_t v, int size) {
    for (int i = 0; i < size; ++i) Byte(uint8_t(v >> (8 * i)));
  }
  void Bytes(Opcode op) {
    for (int i = 0; i < op.count; ++i) Byte(op.bytes[i]);
  }
  // CodePos must have room for count_ bytes.
  void Commit(EmitterContext& c) const {
    std::memcpy(c.CodePos, bytes_, count_);
    c.CodePos += count_;
  }

 private:
  // The longest form built here takes 13 bytes: 3 opcode, ModRM, SIB, 4 displacement and 4
  // immediate.
  uint8_t bytes_[16] = {};
  int count_ = 0;
};

// A SIB byte has the same 2-3-3 bit layout, so this also builds scale, index and base.
uint8_t ModRM(int mod, int reg, int rm) { return uint8_t(mod << 6 | reg << 3 | rm); }

enum class Refusal { None, Register, Multiplier };

struct Check {
  Refusal refusal = Refusal::None;
  int value = 0;
  // Keeps the first failure alone, so the message names the operand that was checked earliest;
  // later failures leave it as it is.
  bool Require(bool ok, int offending, Refusal why = Refusal::Register) {
    if (!ok && refusal == Refusal::None) {
      refusal = why;
      value = offending;
    }
    return ok;
  }
};

// A refused register yields 0, which goes nowhere because Emit drops the assembly. Opcode
// extensions pass through unchecked.
int FieldBits(Field f, Check& check) {
  switch (f.kind) {
    case Field::Dword: return check.Require(IsGeneral(f.value), f.value) ? kRegCode[f.value] : 0;
    case Field::Byte: return check.Require(IsByte(f.value), f.value) ? kRegCode[f.value] : 0;
    case Field::Extension: break;
  }
  return f.value;
}

void EncodeOperand(Assembly& out, int reg, const Operand& rm, Check& check) {
  switch (rm.kind) {
    case Operand::Register:
      if (check.Require(IsGeneral(rm.base), rm.base)) out.Byte(ModRM(3, reg, kRegCode[rm.base]));
      return;
    case Operand::ByteRegister:
      if (check.Require(IsByte(rm.base), rm.base)) out.Byte(ModRM(3, reg, kRegCode[rm.base]));
      return;
    case Operand::Stack:
      if (check.Require(IsIn(rm.base, 0, 7), rm.base)) out.Byte(ModRM(3, reg, rm.base));
      return;
    case Operand::Absolute:
      // Mod 0 with r/m 5, the code of EBP, means a bare 32-bit address.
      out.Byte(ModRM(0, reg, 5));
      out.Value(rm.disp, 4);
      return;
    case Operand::Pointer:
      if (check.Require(IsPlainBase(rm.base), rm.base)) out.Byte(ModRM(0, reg, kRegCode[rm.base]));
      return;
    case Operand::PointerDisp8:
    case Operand::PointerDisp32: {
      if (!check.Require(IsDispBase(rm.base), rm.base)) return;
      bool short_disp = rm.kind == Operand::PointerDisp8;
      out.Byte(ModRM(short_disp ? 1 : 2, reg, kRegCode[rm.base]));
      out.Value(rm.disp, short_disp ? 1 : 4);
      return;
    }
    case Operand::Indexed:
    case Operand::IndexedDisp8: {
      bool short_disp = rm.kind == Operand::IndexedDisp8;
      bool base_ok = short_disp ? IsDispBase(rm.base) : IsPlainBase(rm.base);
      // EBP can be an index here although it cannot be the base without a displacement.
      if (!check.Require(base_ok, rm.base) || !check.Require(IsDispBase(rm.index), rm.index)) return;
      out.Byte(ModRM(short_disp ? 1 : 0, reg, 4));
      out.Byte(ModRM(0, kRegCode[rm.index], kRegCode[rm.base]));
      if (short_disp) out.Value(rm.disp, 1);
      return;
    }
    case Operand::Scaled: {
      int scale = ScaleBits(rm.multiplier);
      // ESP passes on purpose: its code 4 in the index field means "no index". The multiplier must
      // still be valid then.
      if (!check.Require(IsGeneral(rm.index), rm.index) ||
          !check.Require(scale >= 0, rm.multiplier, Refusal::Multiplier)) {
        return;
      }
      out.Byte(ModRM(0, reg, 4));
      // Base 5 under mod 0 means "no base, disp32 follows", so the four displacement bytes are
      // needed even when disp is 0.
      out.Byte(ModRM(scale, kRegCode[rm.index], 5));
      out.Value(rm.disp, 4);
      return;
    }
  }
}

}  // namespace

bool Emit(EmitterContext& c, ErrorText error, Opcode op, Field field, const Operand& rm, Immediate imm) {
  Assembly out;
  Check check;
  out.Bytes(op);
  int reg = FieldBits(field, check);
  EncodeOperand(out, reg, rm, check);
  if (check.refusal != Refusal::None) {
    // The refused number is passed along for texts that hold a %i; other texts ignore it.
    DisplayError(check.refusal == Refusal::Multiplier ? error.badMultiplier : error.badRegister, check.value);
    return false;
  }
  out.Value(imm.value, imm.size);
  out.Commit(c);
  return true;
}

void EmitPlain(EmitterContext& c, Opcode op, Immediate imm) {
  Assembly out;
  out.Bytes(op);
  out.Value(imm.value, imm.size);
  out.Commit(c);
}

// The register code sits in the low three opcode bits: 0x50 with EBX (code 3) gives 0x53.
void EmitPlusReg(EmitterContext& c, const char* error, uint8_t opcode, X86Reg r) {
  if (CheckRegister(error, r)) EmitPlain(c, Op(uint8_t(opcode + kRegCode[r])));
}

void EmitAluImmediate(EmitterContext& c, const char* error, Alu alu, X86Reg r, uint32_t value) {
  int32_t signed_value = int32_t(value);
  // The processor sign-extends the byte, so the test is on the signed value: 0xFFFFFFF0 is -16 and
  // fits, but 0x80 is 128 and needs the dword form, since its byte would come back as 0xFFFFFF80.
  if (signed_value >= -128 && signed_value <= 127) {
    Emit(c, error, Op(0x83), Ext(alu), RegOp(r), Imm8(uint8_t(value)));
  } else {
    Emit(c, error, Op(0x81), Ext(alu), RegOp(r), Imm32(value));
  }
}

bool CheckRegister(const char* error, X86Reg r) {
  if (IsGeneral(r)) return true;
  DisplayError(error, int(r));
  return false;
}

}  // namespace encoding
