#pragma once

#include <string>

// A "length" or "fade" value in milliseconds: [[hours:]minutes:]seconds with
// an optional fraction after "." or "," (3:05 is 185,000 ms, 0.5 is 500 ms).
// Read from the last character to the first; a fraction of more than three
// digits is dropped, and a byte that is not a digit or separator counts as a
// digit of value (byte - 48). An empty text is 0. Results beyond the int range
// are held at its ends.
int ParseTime(const char* text);

// Milliseconds as m:ss.mmm (65,007 is "1:05.007"); minutes are not wrapped
// into hours. Negative values get a leading "-".
std::string FormatTime(long long ms);
