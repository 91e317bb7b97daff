/*
 * Formats a report, cut to the buffer size, and displays it only if that cut text is new.
 */
#include "machine/DeviceMessages.h"

#include <cstdarg>
#include <cstdio>

#include "platform/DisplayError.h"

void MessageOnce::Show(const char* format, ...) {
    char text[kDisplayErrorMax + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (shown_.insert(text).second) {
        DisplayError("%s", text);
    }
}
