#pragma once

#include <cstdint>

// The host FPU's control state. The guest FPU's rounding mode maps onto the
// x87 rounding control and the SSE rounding control alike, so that results
// do not depend on which unit the compiler chose for an operation.
enum class FpuRounding { Nearest = 0, Down = 1, Up = 2, Zero = 3 };
enum class X87Precision { Single = 0, Double = 2, Extended = 3 };

uint16_t GetX87ControlWord();
void SetX87ControlWord(uint16_t word);
void SetX87Precision(X87Precision precision);
X87Precision GetX87Precision();

void SetFpuRounding(FpuRounding rounding);
FpuRounding GetFpuRounding();
