#pragma once

#include <sndfile.h>

#include <string>

#include "cli/RenderOutput.h"

// A WAV or FLAC file. It is written under a temporary name beside the target
// and moved over the target once complete, so a track that fails midway
// leaves an earlier file of that name as it was.
class RenderFileOutput : public RenderOutput {
public:
    explicit RenderFileOutput(std::string target);
    ~RenderFileOutput() override;

    bool Begin(int sampleRate, const RenderMetadata& metadata) override;
    bool WriteFrames(const int16_t* frames, size_t count) override;
    bool Finish() override;

private:
    std::string target_;
    std::string partial_;
    SNDFILE* file_ = nullptr;
};
