/*
 * Writes a sound file under a ".part" name and renames it to the target in Finish. The calls go
 * Begin, WriteFrames, Finish; an open file_ marks a file not yet finished, which the destructor
 * closes and deletes.
 */
#include "cli/RenderFileOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "cli/SndfileOutput.h"

RenderFileOutput::RenderFileOutput(std::string target) : target_(std::move(target)), partial_(target_ + ".part") {}

RenderFileOutput::~RenderFileOutput() {
    if (file_) {
        sf_close(file_);
        std::remove(partial_.c_str());
    }
}

bool RenderFileOutput::Begin(int sampleRate, const RenderMetadata& metadata) {
    // The format is chosen from the target's name, since the partial name ends in ".part".
    SF_INFO info = SndfileOutput::Info(sampleRate, SndfileOutput::FormatFor(target_));
    file_ = sf_open(partial_.c_str(), SFM_WRITE, &info);
    if (!file_) {
        // With no handle to ask, a null pointer makes libsndfile report the error of the failed
        // open.
        error_ = "cannot write " + partial_ + ": " + sf_strerror(nullptr);
        return false;
    }
    SndfileOutput::WriteMetadata(file_, metadata);
    return true;
}

bool RenderFileOutput::WriteFrames(const int16_t* frames, size_t count) {
    return SndfileOutput::WriteFrames(file_, frames, count, error_);
}

bool RenderFileOutput::Finish() {
    const int closed = sf_close(file_);
    // Cleared even when closing failed, so the destructor does not close the handle a second time.
    file_ = nullptr;
    if (closed != 0) {
        error_ = "cannot complete " + partial_ + ": " + sf_error_number(closed);
        std::remove(partial_.c_str());
        return false;
    }
    if (std::rename(partial_.c_str(), target_.c_str()) != 0) {
        error_ = "cannot move " + partial_ + " to " + target_ + ": " + std::strerror(errno);
        std::remove(partial_.c_str());
        return false;
    }
    return true;
}
