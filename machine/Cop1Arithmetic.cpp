#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>

#include "machine/InterpreterCPU.h"
#include "machine/InterpreterOps.h"

// The S, D, W and L format handlers. fd is the sa field, fs the rd field,
// ft the rt field. Arithmetic is done in double precision and a single
// result is rounded to single when stored; every rounding follows the host
// FPU's mode, which the format dispatcher has loaded from RoundingControl.
//
// Conversions to integers use the host's rounding conversions, never C++
// casts: a NaN or a value out of range gives the host's "integer
// indefinite" (the most negative integer), as the x87 does.

using namespace interp;

namespace {

uint32_t Fd(const CPU& cpu) { return SaField(cpu.Opcode); }
uint32_t Fs(const CPU& cpu) { return RdField(cpu.Opcode); }
uint32_t Ft(const CPU& cpu) { return RtField(cpu.Opcode); }

// Double to single under the current rounding, infinities for values out of
// range (a plain conversion would leave that undefined).
float NarrowToFloat(double value) { return _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(value))); }

template <typename F>
F FromDouble(double value);
template <>
float FromDouble<float>(double value) { return NarrowToFloat(value); }
template <>
double FromDouble<double>(double value) { return value; }

int32_t ToInt32(double value) { return _mm_cvtsd_si32(_mm_set_sd(value)); }

int64_t ToInt64(double value) {
#if defined(__x86_64__)
    return _mm_cvtsd_si64(_mm_set_sd(value));
#else
    // The x87 conversion (fistp) under the x87 rounding control.
    return llrint(value);
#endif
}

enum class Arith { Add, Sub, Mul, Div };

template <typename F, Arith arith>
void Arithmetic(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    const double a = ReadFpr<F>(cpu, Fs(cpu));
    const double b = ReadFpr<F>(cpu, Ft(cpu));
    double result = 0;
    switch (arith) {
    case Arith::Add: result = a + b; break;
    case Arith::Sub: result = a - b; break;
    case Arith::Mul: result = a * b; break;
    case Arith::Div: result = a / b; break;
    }
    WriteFpr<F>(cpu, Fd(cpu), FromDouble<F>(result));
}

enum class Unary { Sqrt, Abs, Neg };

template <typename F, Unary unary>
void UnaryOp(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    const double a = ReadFpr<F>(cpu, Fs(cpu));
    double result = 0;
    switch (unary) {
    case Unary::Sqrt: result = std::sqrt(a); break;
    case Unary::Abs: result = std::fabs(a); break;
    case Unary::Neg: result = a * -1.0; break;
    }
    WriteFpr<F>(cpu, Fd(cpu), FromDouble<F>(result));
}

// MOV copies the raw bits.
template <typename Bits>
void Move(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    WriteFpr<Bits>(cpu, Fd(cpu), ReadFpr<Bits>(cpu, Fs(cpu)));
}

// Rounding of a conversion to an integer: the game's mode, or the fixed
// direction of ROUND, TRUNC, CEIL and FLOOR (as x87 rounding control).
enum class Direction : uint32_t { Current = 0xFFFFFFFF, Nearest = 0, Down = 0x100, Up = 0x200, Zero = 0x300 };

template <typename F, typename I, Direction direction>
void ToInteger(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    InterpreterCPU::ApplyRounding(direction == Direction::Current ? self->RoundingControl : static_cast<uint32_t>(direction));
    const double value = ReadFpr<F>(cpu, Fs(cpu));
    if (sizeof(I) == 4) {
        WriteFpr<int32_t>(cpu, Fd(cpu), ToInt32(value));
    } else {
        WriteFpr<int64_t>(cpu, Fd(cpu), ToInt64(value));
    }
}

// CVT.S and CVT.D from any format; the result rounds under the game's mode.
template <typename From, typename To>
void Convert(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    const From value = ReadFpr<From>(cpu, Fs(cpu));
    To result;
    if (std::is_same<To, float>::value && std::is_same<From, double>::value) {
        result = static_cast<To>(NarrowToFloat(static_cast<double>(value)));
    } else {
        // Integers convert in range; single to double is exact.
        result = static_cast<To>(value);
    }
    WriteFpr<To>(cpu, Fd(cpu), result);
}

constexpr uint32_t kFcsrCondition = 0x800000;

// C.cond: bit 0 of the condition asks for unordered, bit 1 for equal, bit 2
// for less; the signalling forms (bit 3) behave alike and nothing traps.
template <typename F>
void CompareOp(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    const double a = ReadFpr<F>(cpu, Fs(cpu));
    const double b = ReadFpr<F>(cpu, Ft(cpu));
    const uint32_t cond = FunctField(cpu.Opcode) & 7;
    const bool unordered = std::isnan(a) || std::isnan(b);
    const bool equal = !unordered && a == b;
    const bool less = !unordered && a < b;
    const bool result = ((cond & 1) != 0 && unordered) || ((cond & 2) != 0 && equal) || ((cond & 4) != 0 && less);
    if (result) {
        cpu.FPCR[FPCR_FCSR] |= kFcsrCondition;
    } else {
        cpu.FPCR[FPCR_FCSR] &= ~kFcsrCondition;
    }
}

}  // namespace

void InterpreterCPU::r4300i_ADD_S(InterpreterCPU* self) { Arithmetic<float, Arith::Add>(self); }
void InterpreterCPU::r4300i_SUB_S(InterpreterCPU* self) { Arithmetic<float, Arith::Sub>(self); }
void InterpreterCPU::r4300i_MUL_S(InterpreterCPU* self) { Arithmetic<float, Arith::Mul>(self); }
void InterpreterCPU::r4300i_DIV_S(InterpreterCPU* self) { Arithmetic<float, Arith::Div>(self); }
void InterpreterCPU::r4300i_SQRT_S(InterpreterCPU* self) { UnaryOp<float, Unary::Sqrt>(self); }
void InterpreterCPU::r4300i_ABS_S(InterpreterCPU* self) { UnaryOp<float, Unary::Abs>(self); }
void InterpreterCPU::r4300i_MOV_S(InterpreterCPU* self) { Move<uint32_t>(self); }
void InterpreterCPU::r4300i_NEG_S(InterpreterCPU* self) { UnaryOp<float, Unary::Neg>(self); }
void InterpreterCPU::r4300i_TRUNC_L_S(InterpreterCPU* self) { ToInteger<float, int64_t, Direction::Zero>(self); }
void InterpreterCPU::r4300i_CEIL_L_S(InterpreterCPU* self) { ToInteger<float, int64_t, Direction::Up>(self); }
void InterpreterCPU::r4300i_FLOOR_L_S(InterpreterCPU* self) { ToInteger<float, int64_t, Direction::Down>(self); }
void InterpreterCPU::r4300i_ROUND_W_S(InterpreterCPU* self) { ToInteger<float, int32_t, Direction::Nearest>(self); }
void InterpreterCPU::r4300i_TRUNC_W_S(InterpreterCPU* self) { ToInteger<float, int32_t, Direction::Zero>(self); }
void InterpreterCPU::r4300i_CEIL_W_S(InterpreterCPU* self) { ToInteger<float, int32_t, Direction::Up>(self); }
void InterpreterCPU::r4300i_FLOOR_W_S(InterpreterCPU* self) { ToInteger<float, int32_t, Direction::Down>(self); }
void InterpreterCPU::r4300i_CVT_D_S(InterpreterCPU* self) { Convert<float, double>(self); }
void InterpreterCPU::r4300i_CVT_W_S(InterpreterCPU* self) { ToInteger<float, int32_t, Direction::Current>(self); }
void InterpreterCPU::r4300i_CVT_L_S(InterpreterCPU* self) { ToInteger<float, int64_t, Direction::Current>(self); }
void InterpreterCPU::r4300i_C_S(InterpreterCPU* self) { CompareOp<float>(self); }

void InterpreterCPU::r4300i_ADD_D(InterpreterCPU* self) { Arithmetic<double, Arith::Add>(self); }
void InterpreterCPU::r4300i_SUB_D(InterpreterCPU* self) { Arithmetic<double, Arith::Sub>(self); }
void InterpreterCPU::r4300i_MUL_D(InterpreterCPU* self) { Arithmetic<double, Arith::Mul>(self); }
void InterpreterCPU::r4300i_DIV_D(InterpreterCPU* self) { Arithmetic<double, Arith::Div>(self); }
void InterpreterCPU::r4300i_SQRT_D(InterpreterCPU* self) { UnaryOp<double, Unary::Sqrt>(self); }
void InterpreterCPU::r4300i_ABS_D(InterpreterCPU* self) { UnaryOp<double, Unary::Abs>(self); }
void InterpreterCPU::r4300i_MOV_D(InterpreterCPU* self) { Move<uint64_t>(self); }
void InterpreterCPU::r4300i_NEG_D(InterpreterCPU* self) { UnaryOp<double, Unary::Neg>(self); }
void InterpreterCPU::r4300i_TRUNC_L_D(InterpreterCPU* self) { ToInteger<double, int64_t, Direction::Zero>(self); }
void InterpreterCPU::r4300i_CEIL_L_D(InterpreterCPU* self) { ToInteger<double, int64_t, Direction::Up>(self); }
void InterpreterCPU::r4300i_FLOOR_L_D(InterpreterCPU* self) { ToInteger<double, int64_t, Direction::Down>(self); }
void InterpreterCPU::r4300i_ROUND_W_D(InterpreterCPU* self) { ToInteger<double, int32_t, Direction::Nearest>(self); }
void InterpreterCPU::r4300i_TRUNC_W_D(InterpreterCPU* self) { ToInteger<double, int32_t, Direction::Zero>(self); }
void InterpreterCPU::r4300i_CEIL_W_D(InterpreterCPU* self) { ToInteger<double, int32_t, Direction::Up>(self); }
void InterpreterCPU::r4300i_FLOOR_W_D(InterpreterCPU* self) { ToInteger<double, int32_t, Direction::Down>(self); }
void InterpreterCPU::r4300i_CVT_S_D(InterpreterCPU* self) { Convert<double, float>(self); }
void InterpreterCPU::r4300i_CVT_W_D(InterpreterCPU* self) { ToInteger<double, int32_t, Direction::Current>(self); }
void InterpreterCPU::r4300i_CVT_L_D(InterpreterCPU* self) { ToInteger<double, int64_t, Direction::Current>(self); }
void InterpreterCPU::r4300i_C_D(InterpreterCPU* self) { CompareOp<double>(self); }

void InterpreterCPU::r4300i_CVT_S_W(InterpreterCPU* self) { Convert<int32_t, float>(self); }
void InterpreterCPU::r4300i_CVT_D_W(InterpreterCPU* self) { Convert<int32_t, double>(self); }
void InterpreterCPU::r4300i_CVT_S_L(InterpreterCPU* self) { Convert<int64_t, float>(self); }
void InterpreterCPU::r4300i_CVT_D_L(InterpreterCPU* self) { Convert<int64_t, double>(self); }
