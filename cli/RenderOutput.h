#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "cli/RenderMetadata.h"

// Where a rendered track goes. Begin comes once, before any frames, with the
// rate the game programmed; frames are interleaved 16-bit stereo. Finish
// completes the output; an output that is destroyed unfinished leaves no
// partial file behind.
class RenderOutput {
public:
    virtual ~RenderOutput() = default;
    virtual bool Begin(int sampleRate, const RenderMetadata& metadata) = 0;
    virtual bool WriteFrames(const int16_t* frames, size_t count) = 0;
    virtual bool Finish() = 0;
    const std::string& Error() const { return error_; }

protected:
    std::string error_;
};

// "-" is WAV on standard output; a name ending in ".flac" (any case) is FLAC;
// anything else is WAV.
std::unique_ptr<RenderOutput> MakeRenderOutput(const std::string& target);
