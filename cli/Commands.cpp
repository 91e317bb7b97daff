/*
 * Holds the table of commands and the helpers they share for settings and error messages. Each
 * table row pairs a name and its help text with the function to run. The helpers report through
 * DisplayError and leave the exit to the caller, which passes on a status or a false result.
 */
#include "cli/Commands.h"
#include "cli/RenderCommand.h"

#include <cstdarg>

#include "platform/DisplayError.h"
#include "player/Settings.h"

const Command kCommands[] = {
    {"info", "[--json] FILE...", "show the tags and the play length of USF files", RunInfo},
    {"tag", "FILE NAME=VALUE...", "set tags in place (NAME= removes one; \\n in VALUE starts a new line)", RunTag},
    {"render", kRenderUsage, "play tracks to WAV (FLAC with -o X.flac, standard output with -o -)", RunRender},
};
// The header declares the array without a bound, so other sources cannot take its size and need
// this count.
const size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

bool CommandContext::LoadSettings(Settings& settings) const {
    if (settingsFile.empty()) {
        return true;
    }
    // Opened only to learn whether the file can be read; Settings::Load is given the path, not
    // this handle.
    FILE* file = fopen(settingsFile.c_str(), "rb");
    if (file == nullptr) {
        if (settingsGiven) {
            DisplayError("Cannot read the settings file %s", settingsFile.c_str());
            return false;
        }
        // No settings file yet: the built-in defaults hold, and nothing is
        // written just because a file was looked at.
        return true;
    }
    fclose(file);
    settings.Load(settingsFile);
    return true;
}

int UsageError(const char* format, ...) {
    char text[kDisplayErrorMax + 1];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes in through %s, so a percent sign in a user's word is not read as a
    // format. Text longer than the buffer is cut off by vsnprintf.
    DisplayError("%s\nTry 'sondrel --help'.", text);
    return ExitUsage;
}

void ReportTagFailure(const std::string& path, TagStatus status) {
    switch (status) {
    case TagStatus::OpenFailed:
        DisplayError("Failed to open file\n%s", path.c_str());
        break;
    case TagStatus::NotPsf:
    case TagStatus::NotUsf:
        DisplayError("Not a USF file\n%s", path.c_str());
        break;
    default:
        DisplayError("%s: %s", path.c_str(), TagStatusText(status));
        break;
    }
}
