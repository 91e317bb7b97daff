#pragma once

#include <cstdint>
#include <cstring>

#include "machine/CPU.h"

// Instruction fields and value helpers shared by the interpreter's handler
// files.
namespace interp {

inline uint32_t OpField(uint32_t op) { return op >> 26; }
inline uint32_t RsField(uint32_t op) { return (op >> 21) & 31; }
inline uint32_t RtField(uint32_t op) { return (op >> 16) & 31; }
inline uint32_t RdField(uint32_t op) { return (op >> 11) & 31; }
inline uint32_t SaField(uint32_t op) { return (op >> 6) & 31; }
inline uint32_t FunctField(uint32_t op) { return op & 63; }
inline uint32_t ImmField(uint32_t op) { return op & 0xFFFF; }
inline uint32_t TargetField(uint32_t op) { return op & 0x03FFFFFF; }
// The immediate sign-extended to 32 bits, as an unsigned value so that
// address and register arithmetic wraps.
inline uint32_t SImm32(uint32_t op) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(op & 0xFFFF))); }
inline uint64_t SImm64(uint32_t op) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(op & 0xFFFF))); }

inline uint64_t SignExtend32(uint32_t value) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value))); }

// Arithmetic right shifts written without relying on how the host shifts
// negative values.
inline uint32_t ShiftRightArith32(uint32_t value, unsigned amount) {
    const uint32_t sign = 0u - (value >> 31);
    return amount == 0 ? value : (value >> amount) | (sign << (32 - amount));
}
inline uint64_t ShiftRightArith64(uint64_t value, unsigned amount) {
    const uint64_t sign = 0ull - (value >> 63);
    return amount == 0 ? value : (value >> amount) | (sign << (64 - amount));
}

// An exception entry routine has set PROGRAM_COUNTER to its vector: the
// instruction ends there.
inline void EndWithException(CPU& cpu) {
    cpu.NextInstruction = JUMP;
    cpu.JumpToLocation = cpu.PROGRAM_COUNTER;
}

inline bool InDelaySlot(const CPU& cpu) { return cpu.NextInstruction == JUMP; }

inline bool Cop1Usable(const CPU& cpu) { return (cpu.CP0[STATUS_REGISTER] & STATUS_CU1) != 0; }

// The COP1 registers are reached through the CPU's location tables: 32-bit
// values (S, W) at FPRFloatLocation, 64-bit values (D, L) at
// FPRDoubleLocation. Their bits are copied, never read through a
// differently typed pointer.
template <typename T>
void* FprLocation(const CPU& cpu, uint32_t reg) {
    static_assert(sizeof(T) == 4 || sizeof(T) == 8, "COP1 values have 32 or 64 bits");
    return sizeof(T) == 4 ? static_cast<void*>(cpu.FPRFloatLocation[reg]) : static_cast<void*>(cpu.FPRDoubleLocation[reg]);
}
template <typename T>
T ReadFpr(const CPU& cpu, uint32_t reg) {
    T value;
    std::memcpy(&value, FprLocation<T>(cpu, reg), sizeof(T));
    return value;
}
template <typename T>
void WriteFpr(CPU& cpu, uint32_t reg, T value) {
    std::memcpy(FprLocation<T>(cpu, reg), &value, sizeof(T));
}

}  // namespace interp
