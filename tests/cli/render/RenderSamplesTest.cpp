#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cli/RenderSamples.h"

namespace {

// The hand-off's floats at 1.0 = full scale become 16-bit steps: nearest
// step, halves away from zero, held at the ends of the range (volumes above
// 1 reach past full scale), NaN as silence.
TEST(RenderSamples, FloatsRoundToTheNearestStepAndClipAtFullScale) {
    const struct {
        float in;
        int16_t out;
    } cases[] = {
        {0.0f, 0},
        {1.0f / 32768, 1},
        {-1.0f / 32768, -1},
        {12345.0f / 32768, 12345},
        {-20000.0f / 32768, -20000},
        {0.4f / 32768, 0},
        {0.5f / 32768, 1},
        {-0.5f / 32768, -1},
        {1.6f / 32768, 2},
        {-2.4f / 32768, -2},
        {32766.5f / 32768, 32767},
        {1.0f, 32767},
        {1.7f, 32767},
        {-1.0f, -32768},
        {-32768.6f / 32768, -32768},
        {-3.0f, -32768},
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32768},
        {std::nanf(""), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(FloatToSample(c.in), c.out);
    }
}

TEST(RenderSamples, ABlockConvertsEverySampleInPlaceOrder) {
    const float in[] = {0.25f, -0.25f, 2.0f, -2.0f, 0.0f};
    int16_t out[5] = {1, 1, 1, 1, 1};
    FloatsToSamples(in, 5, out);
    const int16_t expected[] = {8192, -8192, 32767, -32768, 0};
    for (int i = 0; i < 5; i++) EXPECT_EQ(out[i], expected[i]) << i;
}

}  // namespace
