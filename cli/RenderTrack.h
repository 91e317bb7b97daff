#pragma once

#include <string>

#include "cli/RenderOptions.h"
#include "cli/RenderOutput.h"
#include "cli/RenderProgress.h"
#include "player/Settings.h"

// The command's choices over the user's settings. The recompiler is not part
// of this build, so the CPU always runs on the interpreter.
void ApplyRenderChoices(const RenderOptions& options, Settings& settings);

// What the rendering of one track came to.
struct TrackRenderResult {
    bool ok = false;
    std::string error;       // why not, for the command's own message
    int sampleRate = 0;
    long long frames = 0;    // frames written to the output
};

// Plays `input` through a track player, as a decoding host does: open,
// start, then collect the decoder hand-off's blocks until the end of the
// track, turning them into 16-bit frames for `output`. A track fails when
// it cannot be opened, has no end, shows a message while it plays, stops
// before its end, or moves its play position no further for
// options.stallSeconds while the collector waits.
// `settingsFile` is where the per-set tables are looked up.
TrackRenderResult RenderTrack(const std::string& input, RenderOutput& output, const RenderOptions& options,
                              const Settings& settings, const std::string& settingsFile, RenderProgress& progress);
