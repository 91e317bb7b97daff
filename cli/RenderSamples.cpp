/*
 * Scales floats by 32768 and clamps them to 16 bits: 0.5 becomes 16384, while 1.0 scales to 32768
 * and is held at 32767.
 */
#include "cli/RenderSamples.h"

#include <cmath>

int16_t FloatToSample(float value) {
    const double scaled = std::round(double(value) * 32768.0);
    if (!(scaled > -32768.0)) return scaled < 0 ? INT16_MIN : 0;   // NaN is silence
    if (scaled > 32767.0) return INT16_MAX;
    return int16_t(scaled);
}

void FloatsToSamples(const float* in, size_t count, int16_t* out) {
    for (size_t i = 0; i < count; i++) out[i] = FloatToSample(in[i]);
}
