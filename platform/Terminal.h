#pragma once

#include <cstdio>

// True when the stream is an interactive terminal (progress lines belong
// there and nowhere else).
bool IsTerminal(FILE* stream);
