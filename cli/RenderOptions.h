#pragma once

#include <string>
#include <vector>

#include "cli/Arguments.h"

enum class RenderCore { Settings, Interpreter, Recompiler };
enum class RenderHle { Settings, On, Off };

// What `sondrel render` was asked to do.
struct RenderOptions {
    std::vector<std::string> files;
    bool outputGiven = false;
    std::string output;            // "-" is standard output
    int seekMs = 0;
    int lengthMs = 0;              // 0: the track's own end
    RenderCore core = RenderCore::Settings;
    RenderHle hle = RenderHle::Settings;
    bool quiet = false;
    // A machine that hands over no samples for this long (wall time) is given up.
    int stallSeconds = 10;
};

extern const char kRenderUsage[];

// Takes the command's options and files from what the host left. False with
// the reason on a usage error.
bool ParseRenderOptions(Arguments& arguments, RenderOptions& options, std::string& error);

// Where each file's output goes, in the order of options.files: beside the
// input without -o, OUT itself for a single file, OUT/<name>.<ext> when OUT is
// a directory. False with the reason when the outputs cannot be told apart.
bool PlanRenderOutputs(const RenderOptions& options, std::vector<std::string>& outputs, std::string& error);
