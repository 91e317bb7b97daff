#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/RenderOutput.h"

// What the two libsndfile outputs share: the format, the tags and the frames.
namespace SndfileOutput {
constexpr int kChannels = 2;
int FormatFor(const std::string& target);   // SF_FORMAT_... for the name
SF_INFO Info(int sampleRate, int format);
// Tags go in before the first frame, which is where both formats keep them.
void WriteMetadata(SNDFILE* file, const RenderMetadata& metadata);
bool WriteFrames(SNDFILE* file, const int16_t* frames, size_t count, std::string& error);
}  // namespace SndfileOutput
