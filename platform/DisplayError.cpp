#include "platform/DisplayError.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <unistd.h>

namespace {

void WriteToStderr(const char* text) {
    // One write call per message so that lines from two threads do not mix;
    // a full or closed stderr loses the message rather than stalling.
    char line[kDisplayErrorMax + 16];
    int n = std::snprintf(line, sizeof line, "Error: %s\n", text);
    if (n > 0) {
        ssize_t ignored = write(STDERR_FILENO, line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
        (void)ignored;
    }
}

std::atomic<ErrorSink> currentSink{WriteToStderr};

}  // namespace

void DisplayError(const char* format, ...) {
    char text[kDisplayErrorMax + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    currentSink.load()(text);
}

ErrorSink SetErrorSink(ErrorSink sink) {
    return currentSink.exchange(sink ? sink : WriteToStderr);
}
