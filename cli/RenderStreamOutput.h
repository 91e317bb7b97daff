#pragma once

#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "cli/RenderOutput.h"

// WAV on a stream that cannot seek (standard output into a pipe). libsndfile
// writes through a virtual file that passes the bytes on as they come; the
// header cannot be rewritten once it has gone out, so its two sizes say
// "unknown" (0xFFFFFFFF), which players reading a pipe take as "until the end
// of the stream".
class RenderStreamOutput : public RenderOutput {
public:
    explicit RenderStreamOutput(FILE* stream);
    ~RenderStreamOutput() override;

    bool Begin(int sampleRate, const RenderMetadata& metadata) override;
    bool WriteFrames(const int16_t* frames, size_t count) override;
    bool Finish() override;

    // The virtual file's operations.
    sf_count_t Length() const;
    sf_count_t Seek(sf_count_t offset, int whence);
    sf_count_t Write(const void* data, sf_count_t bytes);
    sf_count_t Tell() const { return position_; }

private:
    // Passes on what libsndfile has written so far.
    bool Emit();
    void MarkSizesUnknown();

    FILE* stream_;
    SNDFILE* file_ = nullptr;
    std::vector<uint8_t> held_;     // bytes from emitted_ on, not yet passed on
    sf_count_t emitted_ = 0;        // bytes before this are gone
    sf_count_t position_ = 0;
    bool streamFailed_ = false;
};
