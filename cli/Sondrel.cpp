/*
 * Runs the command line from words to exit status. Global options are taken out first, then an
 * operand picks an entry from the command table, whose function receives the remaining arguments
 * and the settings path. RunSondrel wraps this and checks the output stream at the end, so a
 * failed write changes a success into a failure.
 */
#include "cli/Sondrel.h"

#include <cstring>

#include "cli/Commands.h"
#include "platform/DisplayError.h"
#include "player/Settings.h"

namespace {

void PrintHelp(FILE* out) {
    fprintf(out,
            "Sondrel plays and inspects Nintendo 64 music rips (USF and miniUSF files).\n\n"
            "Usage: sondrel [--settings FILE] COMMAND ...\n\nCommands:\n");
    for (size_t i = 0; i < kCommandCount; i++) {
        // Name and usage are joined first so that they pad as one column; a call over 26
        // characters pushes its summary right instead of being cut.
        std::string call = std::string(kCommands[i].name) + " " + kCommands[i].usage;
        fprintf(out, "  %-26s %s\n", call.c_str(), kCommands[i].summary);
    }
    fprintf(out,
            "\nOptions:\n"
            "  --settings FILE            read the settings from FILE instead of\n"
            "                             $XDG_CONFIG_HOME/sondrel/sondrel.ini (or ~/.config/sondrel/sondrel.ini)\n"
            "  --help                     show this help\n"
            "  --version                  show the version\n\n"
            "Exit status: 0 success, 1 a file failed, 2 usage error.\n");
}

const Command* FindCommand(const std::string& name) {
    for (size_t i = 0; i < kCommandCount; i++) {
        if (name == kCommands[i].name) {
            return &kCommands[i];
        }
    }
    return nullptr;
}

int RunCommandLine(std::vector<std::string> words, FILE* out) {
    Arguments arguments(std::move(words));
    // Help and version are answered before the settings and the command are looked at, so neither
    // needs a command.
    if (arguments.TakeFlag("--help") || arguments.TakeFlag("-h")) {
        PrintHelp(out);
        return ExitOk;
    }
    if (arguments.TakeFlag("--version")) {
        fprintf(out, "sondrel %s\n", SONDREL_VERSION);
        return ExitOk;
    }
    CommandContext context;
    context.out = out;
    switch (arguments.TakeOption("--settings", context.settingsFile)) {
    case Arguments::Option::MissingValue:
        return UsageError("--settings needs a FILE");
    case Arguments::Option::Taken:
        context.settingsGiven = true;
        break;
    case Arguments::Option::Absent:
        context.settingsFile = DefaultSettingsFilePath();
        break;
    }
    std::optional<std::string> name = arguments.TakeOperand();
    if (!name) {
        return UsageError("no command given");
    }
    const Command* command = FindCommand(*name);
    if (command == nullptr) {
        return UsageError("unknown command %s", name->c_str());
    }
    return command->run(arguments, context);
}

}  // namespace

// Gathers the whole message before a single fwrite, so its lines are not handed to stderr
// piecemeal. The text must not be null.
void WriteMessageToStderr(const char* text) {
    std::string line = "sondrel: ";
    for (const char* p = text; *p != '\0'; p++) {
        line += *p;
        if (*p == '\n') {
            line += "  ";
        }
    }
    line += '\n';
    fwrite(line.data(), 1, line.size(), stderr);
}

// Buffered output can fail as late as the flush, and ferror also reports an earlier failed write.
// A status that is already a failure is kept, so a usage error still returns 2.
int RunSondrel(std::vector<std::string> words, FILE* out) {
    int status = RunCommandLine(std::move(words), out);
    // Results lost to a full disk or a failing device must not pass for a
    // success.
    if ((fflush(out) != 0 || ferror(out)) && status == ExitOk) {
        DisplayError("Cannot write the output");
        status = ExitFileFailed;
    }
    return status;
}
