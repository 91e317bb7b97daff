/*
 * Implements the integer instructions of the interpreter: immediate forms, shifts, HI/LO moves,
 * multiplication, division and register arithmetic. A handler takes its fields from cpu.Opcode,
 * either directly or through Decode, and writes the result to the register file or to HI and LO.
 * The 32-bit arithmetic and shifts read the low word and store the result sign-extended to 64
 * bits, while logic and comparisons use the whole register. Multiplication and division share
 * templates whose parameter selects signedness and, for most of them, width.
 */
#include <limits>
#include <type_traits>

#include "machine/InterpreterCPU.h"
#include "machine/InterpreterOps.h"

// Integer arithmetic. No instruction raises an overflow exception: ADD, SUB,
// DADD, DSUB and ADDI compute like their unsigned forms. Everything is done
// on unsigned values so that wrapping is defined.

using namespace interp;

namespace {

// The members refer to the register file itself, so assigning to rd changes the CPU. Two of them
// may name the same register, as in an ADDU that adds into its own source; results are therefore
// computed in full before rd is written.
struct Operands {
    MipsRegister& rs;
    MipsRegister& rt;
    MipsRegister& rd;
    uint32_t sa;
};

Operands Decode(CPU& cpu) {
    const uint32_t op = cpu.Opcode;
    return {cpu.GPR[RsField(op)], cpu.GPR[RtField(op)], cpu.GPR[RdField(op)], SaField(op)};
}

// 64 x 64 -> 128-bit products from four 32 x 32 partial products.
struct Product128 {
    uint64_t hi;
    uint64_t lo;
};

Product128 MultiplyUnsigned(uint64_t a, uint64_t b) {
    const uint64_t aLo = a & 0xFFFFFFFF, aHi = a >> 32;
    const uint64_t bLo = b & 0xFFFFFFFF, bHi = b >> 32;
    const uint64_t ll = aLo * bLo;
    const uint64_t lh = aLo * bHi;
    const uint64_t hl = aHi * bLo;
    const uint64_t hh = aHi * bHi;
    // Sums the column that starts at bit 32. Three terms below 2^32 cannot overflow 64 bits, and
    // what exceeds 32 bits is carried into hi. For a = b = 2^32 + 1 each partial product is 1, so
    // middle is 2 and the result is hi 1, lo 0x200000001.
    const uint64_t middle = (ll >> 32) + (lh & 0xFFFFFFFF) + (hl & 0xFFFFFFFF);
    return {hh + (lh >> 32) + (hl >> 32) + (middle >> 32), (middle << 32) | (ll & 0xFFFFFFFF)};
}

// A negative factor read as unsigned is 2^64 too large, which adds the other factor to hi once.
// For -1 times 2 the unsigned product has hi 1; taking off 2 leaves -1, the correct upper half of
// -2.
Product128 MultiplySigned(uint64_t a, uint64_t b) {
    Product128 p = MultiplyUnsigned(a, b);
    // Two's-complement correction of the upper half for negative factors.
    if ((a >> 63) != 0) p.hi -= b;
    if ((b >> 63) != 0) p.hi -= a;
    return p;
}

}  // namespace

// --- immediate forms ---

void InterpreterCPU::r4300i_ADDI(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    const uint32_t rt = RtField(cpu.Opcode);
    // Register 0 must read as zero, so a result aimed at it is dropped.
    if (rt == 0) return;
    // The sum wraps at 32 bits before it is widened: 0x7FFFFFFF + 1 is stored as
    // 0xFFFFFFFF80000000.
    cpu.GPR[rt].UDW = SignExtend32(cpu.GPR[RsField(cpu.Opcode)].UW[0] + SImm32(cpu.Opcode));
}

void InterpreterCPU::r4300i_ADDIU(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    cpu.GPR[RtField(cpu.Opcode)].UDW = SignExtend32(cpu.GPR[RsField(cpu.Opcode)].UW[0] + SImm32(cpu.Opcode));
}

void InterpreterCPU::r4300i_DADDIU(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    const uint32_t rt = RtField(cpu.Opcode);
    if (rt == 0) return;  // also called alone by compiled code
    cpu.GPR[rt].UDW = cpu.GPR[RsField(cpu.Opcode)].UDW + SImm64(cpu.Opcode);
}

void InterpreterCPU::r4300i_SLTI(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    // Both sides are signed 64-bit values, so the upper half of rs counts too.
    cpu.GPR[RtField(cpu.Opcode)].UDW = cpu.GPR[RsField(cpu.Opcode)].DW < static_cast<int64_t>(SImm64(cpu.Opcode)) ? 1 : 0;
}

void InterpreterCPU::r4300i_SLTIU(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    // The immediate is sign-extended first and only then compared as unsigned. An immediate of
    // 0xFFFF thus stands for 2^64 - 1, and every other value of rs gives 1.
    cpu.GPR[RtField(cpu.Opcode)].UDW = cpu.GPR[RsField(cpu.Opcode)].UDW < SImm64(cpu.Opcode) ? 1 : 0;
}

void InterpreterCPU::r4300i_ANDI(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    // The immediate is zero-extended here, unlike in the arithmetic forms, so the upper 48 bits of
    // the result are 0. ORI and XORI leave those bits of rs as they are.
    cpu.GPR[RtField(cpu.Opcode)].UDW = cpu.GPR[RsField(cpu.Opcode)].UDW & ImmField(cpu.Opcode);
}

void InterpreterCPU::r4300i_ORI(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    cpu.GPR[RtField(cpu.Opcode)].UDW = cpu.GPR[RsField(cpu.Opcode)].UDW | ImmField(cpu.Opcode);
}

void InterpreterCPU::r4300i_XORI(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    cpu.GPR[RtField(cpu.Opcode)].UDW = cpu.GPR[RsField(cpu.Opcode)].UDW ^ ImmField(cpu.Opcode);
}

void InterpreterCPU::r4300i_LUI(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    const uint32_t rt = RtField(cpu.Opcode);
    if (rt == 0) return;
    // An immediate of 0x8000 gives 0xFFFFFFFF80000000, because bit 31 fills the upper half.
    cpu.GPR[rt].UDW = SignExtend32(ImmField(cpu.Opcode) << 16);
}

// --- shifts ---

void InterpreterCPU::r4300i_SPECIAL_SLL(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    // The upper half of rt is discarded even for a shift of 0, which leaves just the sign
    // extension: a low word of 0x80000000 becomes 0xFFFFFFFF80000000.
    o.rd.UDW = SignExtend32(o.rt.UW[0] << o.sa);
}

void InterpreterCPU::r4300i_SPECIAL_SRL(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    // Zeros enter at bit 31 before the widening, so the result can be negative only when the shift
    // is 0.
    o.rd.UDW = SignExtend32(o.rt.UW[0] >> o.sa);
}

void InterpreterCPU::r4300i_SPECIAL_SRA(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    // Copies of bit 31 are shifted in, not bits of the upper half: 0x80000000 shifted by 4 gives
    // 0xF8000000 before widening.
    o.rd.UDW = SignExtend32(ShiftRightArith32(o.rt.UW[0], o.sa));
}

void InterpreterCPU::r4300i_SPECIAL_SLLV(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    // Only the low five bits of rs count, so 33 shifts by 1. The mask also keeps the C++ shift
    // defined, which it would not be for 32 or more.
    o.rd.UDW = SignExtend32(o.rt.UW[0] << (o.rs.UW[0] & 31));
}

void InterpreterCPU::r4300i_SPECIAL_SRLV(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    o.rd.UDW = SignExtend32(o.rt.UW[0] >> (o.rs.UW[0] & 31));
}

void InterpreterCPU::r4300i_SPECIAL_SRAV(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    o.rd.UDW = SignExtend32(ShiftRightArith32(o.rt.UW[0], o.rs.UW[0] & 31));
}

void InterpreterCPU::r4300i_SPECIAL_DSLLV(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    // Doubleword shifts use six bits of rs: 65 shifts by 1.
    o.rd.UDW = o.rt.UDW << (o.rs.UW[0] & 63);
}

void InterpreterCPU::r4300i_SPECIAL_DSRLV(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    o.rd.UDW = o.rt.UDW >> (o.rs.UW[0] & 63);
}

void InterpreterCPU::r4300i_SPECIAL_DSRAV(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    o.rd.UDW = ShiftRightArith64(o.rt.UDW, o.rs.UW[0] & 63);
}

void InterpreterCPU::r4300i_SPECIAL_DSLL(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    o.rd.UDW = o.rt.UDW << o.sa;
}

void InterpreterCPU::r4300i_SPECIAL_DSRL(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    o.rd.UDW = o.rt.UDW >> o.sa;
}

void InterpreterCPU::r4300i_SPECIAL_DSRA(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    o.rd.UDW = ShiftRightArith64(o.rt.UDW, o.sa);
}

void InterpreterCPU::r4300i_SPECIAL_DSLL32(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    // The sa field holds 0 to 31, so this form covers the shifts from 32 to 63 that DSLL cannot
    // express: sa 4 shifts by 36.
    o.rd.UDW = o.rt.UDW << (o.sa + 32);
}

void InterpreterCPU::r4300i_SPECIAL_DSRL32(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    o.rd.UDW = o.rt.UDW >> (o.sa + 32);
}

void InterpreterCPU::r4300i_SPECIAL_DSRA32(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    o.rd.UDW = ShiftRightArith64(o.rt.UDW, o.sa + 32);
}

// --- HI and LO ---

void InterpreterCPU::r4300i_SPECIAL_MFHI(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    cpu.GPR[RdField(cpu.Opcode)].UDW = cpu.HI.UDW;
}

void InterpreterCPU::r4300i_SPECIAL_MTHI(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    cpu.HI.UDW = cpu.GPR[RsField(cpu.Opcode)].UDW;
}

void InterpreterCPU::r4300i_SPECIAL_MFLO(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    cpu.GPR[RdField(cpu.Opcode)].UDW = cpu.LO.UDW;
}

void InterpreterCPU::r4300i_SPECIAL_MTLO(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    cpu.LO.UDW = cpu.GPR[RsField(cpu.Opcode)].UDW;
}

// --- multiply and divide ---

namespace {

// The 32-bit forms work on the low words, the 64-bit forms on the whole
// registers; a 32-bit result is stored sign-extended.
template <typename T>
T Operand(const MipsRegister& r) {
    // The width of T alone selects the part of the register; its signedness only decides how those
    // bits are read.
    return sizeof(T) == 4 ? static_cast<T>(r.UW[0]) : static_cast<T>(r.UDW);
}

template <typename T>
uint64_t Widened(T value) {
    // Unsigned 32-bit results are sign-extended as well: a DIVU quotient of 0x80000000 is stored
    // as 0xFFFFFFFF80000000.
    return sizeof(T) == 4 ? SignExtend32(static_cast<uint32_t>(value)) : static_cast<uint64_t>(value);
}

// MULT, MULTU: the 64-bit product of the low words, split into LO and HI.
template <typename T>
void MultiplyWords(CPU& cpu) {
    using Wide = std::conditional_t<std::is_signed<T>::value, int64_t, uint64_t>;
    Operands o = Decode(cpu);
    // Each factor is widened before multiplying, or the product would be cut to 32 bits. The
    // signedness of T shows in the upper half: for 0xFFFFFFFF times 2, MULT computes -2 and HI
    // becomes all ones, while MULTU computes 0x1FFFFFFFE and HI becomes 1.
    const uint64_t product = static_cast<uint64_t>(static_cast<Wide>(Operand<T>(o.rs)) * static_cast<Wide>(Operand<T>(o.rt)));
    cpu.LO.UDW = SignExtend32(static_cast<uint32_t>(product));
    cpu.HI.UDW = SignExtend32(static_cast<uint32_t>(product >> 32));
}

// DMULT, DMULTU: the 128-bit product, HI the upper and LO the lower half.
template <bool isSigned>
void MultiplyDoublewords(CPU& cpu) {
    Operands o = Decode(cpu);
    const Product128 p = isSigned ? MultiplySigned(o.rs.UDW, o.rt.UDW) : MultiplyUnsigned(o.rs.UDW, o.rt.UDW);
    cpu.HI.UDW = p.hi;
    cpu.LO.UDW = p.lo;
}

// A zero divisor leaves HI and LO as they are. The one signed quotient that
// does not fit (the most negative value divided by -1) is given as the
// hardware gives it: the dividend itself, remainder 0.
template <typename T>
void Divide(CPU& cpu) {
    Operands o = Decode(cpu);
    const T dividend = Operand<T>(o.rs), divisor = Operand<T>(o.rt);
    if (divisor == 0) return;
    // C++ leaves this quotient undefined, so it has to be caught before the division. Unsigned
    // types skip the case: DIVU of 0x80000000 by 0xFFFFFFFF simply gives quotient 0 and remainder
    // 0x80000000.
    if (std::is_signed<T>::value && dividend == std::numeric_limits<T>::min() && divisor == static_cast<T>(-1)) {
        cpu.LO.UDW = Widened(dividend);
        cpu.HI.UDW = 0;
        return;
    }
    // Division truncates toward zero and the remainder takes the sign of the dividend: -7 by 2
    // gives LO -3 and HI -1.
    cpu.LO.UDW = Widened<T>(dividend / divisor);
    cpu.HI.UDW = Widened<T>(dividend % divisor);
}

}  // namespace

void InterpreterCPU::r4300i_SPECIAL_MULT(InterpreterCPU* self) { MultiplyWords<int32_t>(*self->Cpu); }
void InterpreterCPU::r4300i_SPECIAL_MULTU(InterpreterCPU* self) { MultiplyWords<uint32_t>(*self->Cpu); }
void InterpreterCPU::r4300i_SPECIAL_DMULT(InterpreterCPU* self) { MultiplyDoublewords<true>(*self->Cpu); }
void InterpreterCPU::r4300i_SPECIAL_DMULTU(InterpreterCPU* self) { MultiplyDoublewords<false>(*self->Cpu); }
void InterpreterCPU::r4300i_SPECIAL_DIV(InterpreterCPU* self) { Divide<int32_t>(*self->Cpu); }
void InterpreterCPU::r4300i_SPECIAL_DIVU(InterpreterCPU* self) { Divide<uint32_t>(*self->Cpu); }
void InterpreterCPU::r4300i_SPECIAL_DDIV(InterpreterCPU* self) { Divide<int64_t>(*self->Cpu); }
void InterpreterCPU::r4300i_SPECIAL_DDIVU(InterpreterCPU* self) { Divide<uint64_t>(*self->Cpu); }

// --- register forms ---

void InterpreterCPU::r4300i_SPECIAL_ADD(InterpreterCPU* self) { r4300i_SPECIAL_ADDU(self); }

void InterpreterCPU::r4300i_SPECIAL_ADDU(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    o.rd.UDW = SignExtend32(o.rs.UW[0] + o.rt.UW[0]);
}

void InterpreterCPU::r4300i_SPECIAL_SUB(InterpreterCPU* self) { r4300i_SPECIAL_SUBU(self); }

void InterpreterCPU::r4300i_SPECIAL_SUBU(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    // A borrow wraps at 32 bits: 0 - 1 gives 0xFFFFFFFF, stored as all ones.
    o.rd.UDW = SignExtend32(o.rs.UW[0] - o.rt.UW[0]);
}

void InterpreterCPU::r4300i_SPECIAL_AND(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    o.rd.UDW = o.rs.UDW & o.rt.UDW;
}

void InterpreterCPU::r4300i_SPECIAL_OR(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    o.rd.UDW = o.rs.UDW | o.rt.UDW;
}

void InterpreterCPU::r4300i_SPECIAL_XOR(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    o.rd.UDW = o.rs.UDW ^ o.rt.UDW;
}

void InterpreterCPU::r4300i_SPECIAL_NOR(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    // With register 0 as one operand this is a plain bitwise NOT of the other.
    o.rd.UDW = ~(o.rs.UDW | o.rt.UDW);
}

void InterpreterCPU::r4300i_SPECIAL_SLT(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    // For rs = -1 and rt = 0 this gives 1, while SLTU gives 0 because it reads -1 as the largest
    // value.
    o.rd.UDW = o.rs.DW < o.rt.DW ? 1 : 0;
}

void InterpreterCPU::r4300i_SPECIAL_SLTU(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    o.rd.UDW = o.rs.UDW < o.rt.UDW ? 1 : 0;
}

void InterpreterCPU::r4300i_SPECIAL_DADD(InterpreterCPU* self) { r4300i_SPECIAL_DADDU(self); }

void InterpreterCPU::r4300i_SPECIAL_DADDU(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    // The sum wraps modulo 2^64 and needs no widening, since it fills the register.
    o.rd.UDW = o.rs.UDW + o.rt.UDW;
}

void InterpreterCPU::r4300i_SPECIAL_DSUB(InterpreterCPU* self) { r4300i_SPECIAL_DSUBU(self); }

void InterpreterCPU::r4300i_SPECIAL_DSUBU(InterpreterCPU* self) {
    Operands o = Decode(*self->Cpu);
    o.rd.UDW = o.rs.UDW - o.rt.UDW;
}
