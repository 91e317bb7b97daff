#pragma once

#include <set>
#include <string>

// Reports of one machine, each distinct text shown once: a game can reach the
// same report on every poll of a register, and every report blocks its
// thread while it is shown.
class MessageOnce {
public:
    // Formats like printf and hands the text to DisplayError the first time.
    void Show(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    std::set<std::string> shown_;
};
