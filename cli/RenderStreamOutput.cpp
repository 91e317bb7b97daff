/*
 * Streams WAV by letting libsndfile write into a window of memory instead of a real file. The
 * callbacks keep a virtual position and hold bytes that have not gone out; after each block Emit
 * sends them to the stream and moves the window forward. Writes that fall before the window are
 * discarded, so the header sizes are patched just before the first bytes leave.
 */
#include "cli/RenderStreamOutput.h"

#include <algorithm>
#include <cstring>

#include "cli/SndfileOutput.h"

namespace {

RenderStreamOutput& Self(void* user) { return *static_cast<RenderStreamOutput*>(user); }

SF_VIRTUAL_IO VirtualIo() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* user) { return Self(user).Length(); };
    io.seek = [](sf_count_t offset, int whence, void* user) { return Self(user).Seek(offset, whence); };
    io.read = [](void*, sf_count_t, void*) { return sf_count_t(0); };
    io.write = [](const void* data, sf_count_t bytes, void* user) { return Self(user).Write(data, bytes); };
    io.tell = [](void* user) { return Self(user).Tell(); };
    return io;
}

constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

void PutLe32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; i++) at[i] = uint8_t(value >> (8 * i));
}

uint32_t GetLe32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

}  // namespace

RenderStreamOutput::RenderStreamOutput(FILE* stream) : stream_(stream) {}

// file_ is still open here when Finish was not reached. Closing may call back into this object,
// whose members stay alive until this body ends.
RenderStreamOutput::~RenderStreamOutput() {
    if (file_) sf_close(file_);
}

bool RenderStreamOutput::Begin(int sampleRate, const RenderMetadata& metadata) {
    SF_INFO info = SndfileOutput::Info(sampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SF_VIRTUAL_IO io = VirtualIo();
    file_ = sf_open_virtual(&io, SFM_WRITE, &info, this);
    if (!file_) {
        error_ = std::string("cannot write WAV to standard output: ") + sf_strerror(nullptr);
        return false;
    }
    SndfileOutput::WriteMetadata(file_, metadata);
    return true;
}

bool RenderStreamOutput::WriteFrames(const int16_t* frames, size_t count) {
    return SndfileOutput::WriteFrames(file_, frames, count, error_) && Emit();
}

bool RenderStreamOutput::Finish() {
    // The header that libsndfile rewrites on closing lands before what has
    // gone out and is dropped.
    const int closed = sf_close(file_);
    // Cleared before the result is checked, so the destructor cannot close the handle twice.
    file_ = nullptr;
    if (closed != 0) {
        error_ = std::string("cannot complete the WAV stream: ") + sf_error_number(closed);
        return false;
    }
    return Emit() && std::fflush(stream_) == 0;
}

sf_count_t RenderStreamOutput::Length() const { return emitted_ + sf_count_t(held_.size()); }

sf_count_t RenderStreamOutput::Seek(sf_count_t offset, int whence) {
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position_ : Length();
    position_ = std::max<sf_count_t>(0, base + offset);
    return position_;
}

// Keeps the part of a write at or past emitted_. With emitted_ 100 and position 90, a 30-byte
// write skips 10 bytes and puts 20 at the start of held_. The full count is returned even when
// bytes are dropped, as libsndfile takes a short count for a failed write.
sf_count_t RenderStreamOutput::Write(const void* data, sf_count_t bytes) {
    const uint8_t* from = static_cast<const uint8_t*>(data);
    sf_count_t start = position_;
    sf_count_t skip = std::max<sf_count_t>(0, emitted_ - start);
    if (skip < bytes) {
        const size_t at = size_t(start + skip - emitted_);
        const size_t n = size_t(bytes - skip);
        if (held_.size() < at + n) held_.resize(at + n);
        std::memcpy(held_.data() + at, from + skip, n);
    }
    position_ += bytes;
    return bytes;
}

void RenderStreamOutput::MarkSizesUnknown() {
    // RIFF size at 4, then chunks of id, size and body from 12 on.
    if (held_.size() < 12) return;
    PutLe32(held_.data() + 4, kUnknownSize);
    size_t at = 12;
    while (at + 8 <= held_.size()) {
        if (std::memcmp(held_.data() + at, "data", 4) == 0) {
            PutLe32(held_.data() + at + 4, kUnknownSize);
            return;
        }
        const uint32_t size = GetLe32(held_.data() + at + 4);
        // Chunk bodies are padded to an even length: from a chunk at 12, a 16-byte body leads to
        // 36 and a 5-byte one to 26.
        at += 8 + size + (size & 1);
    }
}

bool RenderStreamOutput::Emit() {
    if (held_.empty()) return !streamFailed_;
    // The header is in the first batch; afterwards offset 4 of held_ would be sound data.
    if (emitted_ == 0) MarkSizesUnknown();
    if (std::fwrite(held_.data(), 1, held_.size(), stream_) != held_.size()) {
        streamFailed_ = true;
        error_ = "standard output was closed";
    }
    emitted_ += sf_count_t(held_.size());
    held_.clear();
    return !streamFailed_;
}
