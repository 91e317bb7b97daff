/*
 * Reads and changes the x87 control word, and for rounding the SSE control register too, replacing
 * just the field concerned.
 */
#include "platform/FpuControl.h"

#include <xmmintrin.h>

uint16_t GetX87ControlWord() {
    uint16_t word;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
}

void SetX87ControlWord(uint16_t word) {
    __asm__ __volatile__("fldcw %0" : : "m"(word));
}

void SetX87Precision(X87Precision precision) {
    uint16_t word = GetX87ControlWord();
    // Precision sits in bits 8 and 9: Double (2) sets 0x0200.
    word = static_cast<uint16_t>((word & ~0x0300) | (static_cast<int>(precision) << 8));
    SetX87ControlWord(word);
}

X87Precision GetX87Precision() {
    return static_cast<X87Precision>((GetX87ControlWord() >> 8) & 3);
}

void SetFpuRounding(FpuRounding rounding) {
    int mode = static_cast<int>(rounding);
    uint16_t word = GetX87ControlWord();
    SetX87ControlWord(static_cast<uint16_t>((word & ~0x0C00) | (mode << 10)));
    // x87 and SSE number the four modes alike.
    _mm_setcsr((_mm_getcsr() & ~0x6000u) | (static_cast<unsigned>(mode) << 13));
}

FpuRounding GetFpuRounding() {
    // Only the x87 field is read; SetFpuRounding writes the same mode to both units.
    return static_cast<FpuRounding>((GetX87ControlWord() >> 10) & 3);
}
