/*
 * Checks that precision and rounding settings change real results, using inline x87 instructions
 * so that the sums are done at run time.
 */
#include "platform/FpuControl.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class FpuControlTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = GetX87ControlWord(); }
    void TearDown() override {
        SetX87ControlWord(saved_);
        // The x87 control word does not hold the SSE rounding mode, so that is put back
        // separately.
        SetFpuRounding(FpuRounding::Nearest);
    }
    uint16_t saved_ = 0;
};

long double AddOnX87(long double a, long double b) {
    long double r;
    __asm__ __volatile__("faddp" : "=t"(r) : "0"(a), "u"(b) : "st(1)");
    return r;
}

TEST_F(FpuControlTest, DoublePrecisionDropsBitsThatExtendedKeeps) {
    // 1 + 2^-60 needs 61 significant bits: extended precision has 64, double has 53.
    long double tiny = std::ldexp(1.0L, -60);
    SetX87Precision(X87Precision::Extended);
    EXPECT_NE(AddOnX87(1.0L, tiny), 1.0L);
    SetX87Precision(X87Precision::Double);
    EXPECT_EQ(GetX87Precision(), X87Precision::Double);
    EXPECT_EQ(AddOnX87(1.0L, tiny), 1.0L);
}

TEST_F(FpuControlTest, RoundingModesApplyToBothUnits) {
    struct Case { FpuRounding mode; double expected; };
    const Case cases[] = {
        {FpuRounding::Nearest, 2.0}, {FpuRounding::Down, 2.0}, {FpuRounding::Up, 3.0}, {FpuRounding::Zero, 2.0},
    };
    for (const Case& c : cases) {
        SetFpuRounding(c.mode);
        EXPECT_EQ(GetFpuRounding(), c.mode);
        volatile double x = 2.5;
        long double x87;
        // The x87 unit rounds -2.5, so Up gives -2 and Down gives -3, the mirror of the results
        // for x.
        __asm__ __volatile__("frndint" : "=t"(x87) : "0"(static_cast<long double>(-x)));
        EXPECT_EQ(std::nearbyint(x), c.mode == FpuRounding::Nearest ? 2.0 : c.expected);
        EXPECT_EQ(-x87, c.mode == FpuRounding::Up ? 2.0 : c.mode == FpuRounding::Down ? 3.0 : 2.0);
    }
}

}  // namespace
