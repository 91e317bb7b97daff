/*
 * Checks the conversion of time text to milliseconds and back. The two directions do not mirror
 * each other: parsing accepts hours, commas and odd input without reporting an error, while
 * formatting gives minutes, seconds and three fraction digits.
 */
#include <gtest/gtest.h>

#include <climits>

#include "usf/TimeValue.h"

namespace {

// Characters count as their code minus '0', so "-5" is -3 * 10 + 5 = -25 seconds. Results beyond
// int stop at its limits. A fraction longer than three digits is lost entirely: "1.2345" gives
// 1000, not 1234.
TEST(TimeValue, ParsesSecondsMinutesHoursAndFractions) {
    const struct {
        const char* text;
        int ms;
    } cases[] = {
        {"", 0},
        {"90", 90000},
        {"10", 10000},
        {"3:05", 185000},
        {"1:23.456", 83456},
        {"1:23.4", 83400},
        {"1:23.45", 83450},
        {"2.5", 2500},
        {"0.5", 500},
        {"1,5", 1500},
        {".5", 500},
        {"5.", 5000},
        {"12:34:56", 45296000},
        {"1:00:00.001", 3600001},
        {"1.2345", 1000},            // more than three fraction digits are dropped
        {":5", 5000},
        {"5:", 0},                   // the minute digit meets a multiplier of zero
        {"1.:", 1000},               // fraction after that zero multiplier
        {"-5", -25000},              // "-" counts as a digit of value -3
        {"a", 49000},
        {"99999999999999999999", INT_MAX},
        {"-99999999999999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseTime(c.text), c.ms) << '"' << c.text << '"';
    }
}

// Minutes never carry into hours, so 45296000 gives 754:56. LLONG_MIN has no positive counterpart
// in long long, so plain negation would overflow.
TEST(TimeValue, FormatsAsMinutesSecondsMilliseconds) {
    const struct {
        long long ms;
        const char* text;
    } cases[] = {
        {0, "0:00.000"},
        {65007, "1:05.007"},
        {185000, "3:05.000"},
        {59999, "0:59.999"},
        {45296000, "754:56.000"},
        {-1500, "-0:01.500"},
        {LLONG_MIN, "-153722867280912:55.808"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatTime(c.ms), c.text) << c.ms;
    }
}

}  // namespace
