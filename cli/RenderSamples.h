#pragma once

#include <cstddef>
#include <cstdint>

// The decoder hand-off delivers floats at 1.0 = full scale; files get 16-bit
// samples, rounded to the nearest step (halves away from zero) and held at
// the ends of the range. Volumes above 1 can reach past full scale.
int16_t FloatToSample(float value);
void FloatsToSamples(const float* in, size_t count, int16_t* out);
