/*
 * Runs the render command: it settles options and output names for all files first, then renders
 * the tracks one after another. Each track gets its own RenderOutput, which RenderTrack fills and
 * Finish completes. A failed track is reported and sets the exit status, but the loop goes on.
 */
#include "cli/RenderCommand.h"

#include <cstdio>
#include <memory>

#include "cli/RenderOptions.h"
#include "cli/RenderOutput.h"
#include "cli/RenderProgress.h"
#include "cli/RenderTrack.h"
#include "platform/DisplayError.h"
#include "platform/Terminal.h"
#include "player/Settings.h"

namespace {

std::string Duration(long long frames, int sampleRate) {
    // Multiplying before dividing keeps the milliseconds: 3969000 frames at 44100 Hz are 90000 ms,
    // shown as 1:30.000. Minutes are not split into hours, and a rate of zero gives 0:00.000.
    const long long ms = sampleRate > 0 ? frames * 1000 / sampleRate : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", ms / 60000, ms / 1000 % 60, ms % 1000);
    return text;
}

}  // namespace

int RunRender(Arguments& arguments, const CommandContext& context) {
    RenderOptions options;
    std::string error;
    std::vector<std::string> outputs;
    // The outputs are planned only from options that parsed, and either failure ends the command
    // before a track is opened.
    if (!ParseRenderOptions(arguments, options, error) || !PlanRenderOutputs(options, outputs, error))
        return UsageError("render: %s", error.c_str());
    Settings settings;
    if (!context.LoadSettings(settings)) return ExitUsage;
    // Applied after loading, so that the choices from the command line come on top of the settings
    // file.
    ApplyRenderChoices(options, settings);
    if (options.core == RenderCore::Recompiler)
        DisplayError("The recompiler is not part of this build; the tracks play on the interpreter");

    RenderProgress progress(stderr, !options.quiet && IsTerminal(stderr));
    int status = ExitOk;
    for (size_t i = 0; i < options.files.size(); i++) {
        const std::string& input = options.files[i];
        std::unique_ptr<RenderOutput> output = MakeRenderOutput(outputs[i]);
        TrackRenderResult result = RenderTrack(input, *output, options, settings, context.settingsFile, progress);
        // Finish is called only for a track that rendered; otherwise the output is destroyed
        // unfinished at the end of this pass.
        if (result.ok && !output->Finish()) {
            result.ok = false;
            result.error = output->Error();
        }
        if (!result.ok) {
            DisplayError("%s: %s", input.c_str(), result.error.c_str());
            status = ExitFileFailed;
        } else if (!options.quiet) {
            const std::string where = outputs[i] == "-" ? "standard output" : outputs[i];
            // Goes to stderr because standard output may be carrying the sound.
            std::fprintf(stderr, "%s -> %s (%s at %d Hz)\n", input.c_str(), where.c_str(),
                         Duration(result.frames, result.sampleRate).c_str(), result.sampleRate);
        }
    }
    return status;
}
