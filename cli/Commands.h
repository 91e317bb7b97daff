#pragma once

#include <cstdio>
#include <string>

#include "cli/Arguments.h"
#include "usf/TagBlock.h"

class Settings;

// Exit statuses of every command.
enum ExitStatus { ExitOk = 0, ExitFileFailed = 1, ExitUsage = 2 };

// What the host hands each command.
struct CommandContext {
    FILE* out = stdout;
    std::string settingsFile;     // where the settings live; "" for none
    bool settingsGiven = false;   // named by --settings: it must exist

    // The user's settings from the settings file over the built-in defaults.
    // False after a message when a file named by --settings cannot be read.
    bool LoadSettings(Settings& settings) const;
};

// A command takes its own options and operands from what the host left.
using CommandRun = int (*)(Arguments& arguments, const CommandContext& context);

struct Command {
    const char* name;
    const char* usage;      // the operands, for the help text
    const char* summary;
    CommandRun run;
};

extern const Command kCommands[];
extern const size_t kCommandCount;

// Reports a usage error (and where help is) through DisplayError; returns
// ExitUsage.
int UsageError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reports a file whose tags could not be read or written, in the track
// player's words where it has them.
void ReportTagFailure(const std::string& path, TagStatus status);

int RunInfo(Arguments& arguments, const CommandContext& context);
int RunTag(Arguments& arguments, const CommandContext& context);
