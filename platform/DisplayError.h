#pragma once

// Every failure the system reports goes through DisplayError. The text is cut
// to 999 characters and handed to the sink the host installed (stderr when it
// installed none). A sink must not block: the CPU thread calls it too.
using ErrorSink = void (*)(const char* text);

constexpr int kDisplayErrorMax = 999;

void DisplayError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Installs the sink and returns the previous one; nullptr restores stderr.
ErrorSink SetErrorSink(ErrorSink sink);
