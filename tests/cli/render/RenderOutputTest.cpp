/*
 * Writes ramp frames and tags through a RenderOutput and checks what ends up on disk or in a
 * stream. File outputs are made from a path by MakeRenderOutput, driven through Begin, WriteFrames
 * and Finish, and decoded again with ReadSound; the stream output is compared byte by byte first
 * and decoded afterwards. WriteFrames counts stereo frames while the sample vectors hold two
 * values per frame, so a pointer offset is twice the number of frames already written.
 */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/RenderOutput.h"
#include "cli/RenderStreamOutput.h"
#include "platform/TempDirectory.h"
#include "tests/cli/render/SoundReadBack.h"

namespace {

RenderMetadata SomeTags() {
    RenderMetadata m;
    m.title = "Bright Morning";
    m.artist = "Fixture Composer";
    m.album = "Sondrel Demo";
    m.date = "2026";
    m.comment = "two voices";
    m.genre = "Chiptune";
    m.trackNumber = "7";
    return m;
}

// A ramp over the whole range, so byte order and channel order both show.
std::vector<int16_t> SomeFrames(size_t frames) {
    // Frame 0 is (-30000, 32767) and frame 1 is (-29963, 32714). Longer ramps wrap when cast to 16
    // bits, so the samples keep changing to the end.
    std::vector<int16_t> out;
    for (size_t i = 0; i < frames; i++) {
        out.push_back(int16_t(i * 37 - 30000));
        out.push_back(int16_t(32767 - i * 53));
    }
    return out;
}

// A path that cannot be opened gives an empty string, so a missing file fails a comparison with
// expected text.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void ExpectSameTags(const RenderMetadata& got, const RenderMetadata& want) {
    EXPECT_EQ(got.title, want.title);
    EXPECT_EQ(got.artist, want.artist);
    EXPECT_EQ(got.album, want.album);
    EXPECT_EQ(got.date, want.date);
    EXPECT_EQ(got.comment, want.comment);
    EXPECT_EQ(got.genre, want.genre);
    EXPECT_EQ(got.trackNumber, want.trackNumber);
}

// The kind follows the name; frames arrive in several writes and come back
// whole with their rate, 16-bit PCM and every tag.
TEST(RenderOutput, FilesHoldTheFramesTheRateAndTheTagsInTheFormatTheirNameAsks) {
    TempDirectory dir("sondrel-render-out-");
    const struct {
        const char* name;
        int format;
    } cases[] = {
        {"a.wav", SF_FORMAT_WAV},
        {"b.FLAC", SF_FORMAT_FLAC},
        {"c.flac", SF_FORMAT_FLAC},
        {"d.out", SF_FORMAT_WAV},
    };
    const std::vector<int16_t> frames = SomeFrames(3000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path() + "/" + c.name;
        std::unique_ptr<RenderOutput> out = MakeRenderOutput(path);
        ASSERT_TRUE(out->Begin(32006, SomeTags())) << out->Error();
        ASSERT_TRUE(out->WriteFrames(frames.data(), 1000));
        // 1000 frames of two samples are already written, hence the offset of 2000.
        ASSERT_TRUE(out->WriteFrames(frames.data() + 2000, 2000));
        ASSERT_TRUE(out->Finish()) << out->Error();
        ReadBack r = ReadSound(path);
        ASSERT_TRUE(r.opened);
        // Container and sample type are or'ed into one value, so comparing the whole also rejects
        // the right container with another sample type.
        EXPECT_EQ(r.info.format, c.format | SF_FORMAT_PCM_16);
        EXPECT_EQ(r.info.samplerate, 32006);
        EXPECT_EQ(r.info.channels, 2);
        EXPECT_EQ(r.samples, frames);
        ExpectSameTags(r.tags, SomeTags());
    }
}

TEST(RenderOutput, AFileLeftUnfinishedLeavesTheOldFileAndNoPart) {
    TempDirectory dir("sondrel-render-out-");
    const std::string path = dir.Path() + "/track.wav";
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the output is made.
    std::ofstream(path) << "an earlier render";
    {
        // Finish is not called: leaving the block destroys the output, and that alone has to drop
        // the part file and leave the target as it was.
        std::unique_ptr<RenderOutput> out = MakeRenderOutput(path);
        ASSERT_TRUE(out->Begin(44100, {}));
        const std::vector<int16_t> frames = SomeFrames(100);
        ASSERT_TRUE(out->WriteFrames(frames.data(), 100));
    }
    EXPECT_EQ(Contents(path), "an earlier render");
    std::FILE* part = std::fopen((path + ".part").c_str(), "rb");
    EXPECT_EQ(part, nullptr);
    if (part) std::fclose(part);
}

TEST(RenderOutput, AFileThatCannotBeMadeSaysSo) {
    std::unique_ptr<RenderOutput> out = MakeRenderOutput("/nonexistent-dir/x.wav");
    // The failure is reported by Begin, not when the object is made, and Error names the path that
    // was asked for.
    EXPECT_FALSE(out->Begin(32000, {}));
    EXPECT_NE(out->Error().find("/nonexistent-dir/x.wav"), std::string::npos) << out->Error();
}

uint32_t Le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    // Going through uint8_t keeps a byte such as 0xFF from being sign-extended where char is
    // signed, which would set all the higher bits. Bytes 06 7D 00 00 give 0x7D06, which is 32006.
    for (int i = 0; i < 4; i++) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return v;
}

// The position has to be at the end on entry, since ftell supplies the size. It is put back there
// afterwards so that the next write appends.
std::string StreamBytes(std::FILE* stream) {
    std::fflush(stream);
    const long size = std::ftell(stream);
    std::string bytes(size_t(size), '\0');
    std::rewind(stream);
    EXPECT_EQ(std::fread(&bytes[0], 1, bytes.size(), stream), bytes.size());
    std::fseek(stream, 0, SEEK_END);
    return bytes;
}

// The stream is never sought back: the header goes out with the first frames
// and says "size unknown"; then the frames follow as they are written.
TEST(RenderOutput, WavOnAStreamGoesOutAsItIsWrittenWithSizesUnknown) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    const std::vector<int16_t> frames = SomeFrames(500);
    RenderStreamOutput out(stream);
    ASSERT_TRUE(out.Begin(32006, SomeTags()));
    ASSERT_TRUE(out.WriteFrames(frames.data(), 200));
    const std::string early = StreamBytes(stream);
    ASSERT_TRUE(out.WriteFrames(frames.data() + 400, 300));
    ASSERT_TRUE(out.Finish());
    const std::string bytes = StreamBytes(stream);
    std::fclose(stream);

    // 200 stereo frames of 16 bits are 800 bytes; what goes beyond that is header, so header and
    // frames have both left before Finish.
    ASSERT_GT(early.size(), 800u);
    EXPECT_EQ(bytes.compare(0, early.size(), early), 0) << "bytes already sent were changed";
    ASSERT_EQ(bytes.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(Le32(bytes, 4), 0xFFFFFFFFu);
    EXPECT_EQ(bytes.compare(8, 4, "WAVE"), 0);
    EXPECT_NE(bytes.find("Bright Morning"), std::string::npos);
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    EXPECT_EQ(Le32(bytes, data + 4), 0xFFFFFFFFu);
    // A chunk is a four-byte name, a four-byte size and then its body, so the size is at data + 4
    // and the samples start at data + 8.
    const size_t body = data + 8;
    // 500 frames are 1000 samples or 2000 bytes. Nothing may follow them, since with an unknown
    // size a reader would take trailing bytes for samples.
    ASSERT_EQ(bytes.size() - body, frames.size() * 2);
    // Compares with samples as they lie in memory, which matches WAV only on a little-endian host.
    EXPECT_EQ(std::memcmp(bytes.data() + body, frames.data(), frames.size() * 2), 0);

    // What a reader of the stream sees, once it is in a file.
    TempDirectory dir("sondrel-render-out-");
    const std::string path = dir.Path() + "/stream.wav";
    std::ofstream(path, std::ios::binary) << bytes;
    ReadBack r = ReadSound(path);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.info.samplerate, 32006);
    EXPECT_EQ(r.samples, frames);
    EXPECT_EQ(r.tags.title, "Bright Morning");
}

}  // namespace
