#include "usf/TimeValue.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Beyond this the sum and the multiplier only grow out of the int range, so
// they are held here: the 64-bit products below then cannot overflow.
constexpr long long kHeld = 1000000000000000LL;

long long Hold(long long v) { return v > kHeld ? kHeld : (v < -kHeld ? -kHeld : v); }

}  // namespace

int ParseTime(const char* text) {
    long long sum = 0;
    long long multiplier = 1;
    bool fraction = false;
    for (size_t i = strlen(text); i-- > 0;) {
        char c = text[i];
        if (c == '.' || c == ',') {
            // A ":" before any digit leaves the multiplier 0 (and the sum 0).
            sum = multiplier == 0 ? 0 : sum * (1000 / multiplier);
            multiplier = 1000;
            fraction = true;
        } else if (c == ':') {
            multiplier = multiplier * 6 / 10;
        } else {
            // Digits and every other byte alike: its code minus that of "0".
            sum = Hold(sum + (static_cast<unsigned char>(c) - '0') * multiplier);
            multiplier = Hold(multiplier * 10);
        }
    }
    long long ms = fraction ? sum : sum * 1000;
    return int(ms > INT_MAX ? INT_MAX : (ms < INT_MIN ? INT_MIN : ms));
}

std::string FormatTime(long long ms) {
    std::string sign = ms < 0 ? "-" : "";
    unsigned long long v = ms < 0 ? 0ULL - static_cast<unsigned long long>(ms) : ms;
    char text[48];
    snprintf(text, sizeof text, "%s%llu:%02llu.%03llu", sign.c_str(), v / 60000, v / 1000 % 60, v % 1000);
    return text;
}
