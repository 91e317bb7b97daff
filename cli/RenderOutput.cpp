/*
 * Picks a render's destination: the exact target "-" streams to stdout, anything else is a file
 * path.
 */
#include "cli/RenderOutput.h"

#include <cstdio>

#include "cli/RenderFileOutput.h"
#include "cli/RenderStreamOutput.h"

std::unique_ptr<RenderOutput> MakeRenderOutput(const std::string& target) {
    if (target == "-") return std::make_unique<RenderStreamOutput>(stdout);
    return std::make_unique<RenderFileOutput>(target);
}
