#pragma once

// Reads back a sound file that `sondrel render` wrote: its format, its
// 16-bit samples and the tags libsndfile finds in it.

#include <sndfile.h>

#include <string>
#include <vector>

#include "cli/RenderMetadata.h"

struct ReadBack {
    bool opened = false;
    SF_INFO info{};
    std::vector<int16_t> samples;
    RenderMetadata tags;
};

ReadBack ReadSound(const std::string& path);
