#pragma once

#include "cli/Commands.h"
#include "cli/RenderOptions.h"

// `sondrel render FILE... [-o OUT]`: plays each track from its start to its
// end through the track player and writes the samples to a sound file.
// Returns ExitOk when every track was rendered, ExitFileFailed when one
// failed (the others are still rendered), ExitUsage on a usage error (then
// nothing is rendered).
int RunRender(Arguments& arguments, const CommandContext& context);
