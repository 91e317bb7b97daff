/*
 * Renders fixture tracks through the command line and compares the files written with the
 * reference model. Each test has its own RenderScratch, renders into it, reads the file back and
 * passes it to Check, for which an empty string means that the sound matches. Where a match alone
 * would not show that a tag or setting took effect, the test also expects a mismatch with the
 * model of the other choice. The exit status tells the outcomes apart: 0 for a full success, 1 for
 * a track that failed or was refused, 2 for wrong usage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "platform/RunProgram.h"
#include "tests/cli/e2e/RenderRun.h"
#include "usf/TagBlock.h"
#include "usf/TagText.h"

namespace {

int RateOf(const FixtureTrack& track) { return ReferenceSampleRate(track.setup.dacRate, false); }

// Rounds the reference to 16 bits itself, so callers pass the model's plain floats. A file that
// did not open also gives a non-empty text, so expecting a mismatch means something only after the
// same file has matched another reference.
std::string Check(const SoundFile& file, const std::vector<float>& reference, int endTimeMs, double startMs = 0) {
    if (!file.opened) return "no sound file";
    return FirstDifference(file.samples, As16Bit(reference), file.info.samplerate, endTimeMs, startMs);
}

// The tests rely on the order of the fixtures here: the last driver track is the one whose library
// brings its own tags.
const FixtureTrack& TagsTrack() { return DriverTracks().tracks.back(); }

// The library's length (2.5 s), fade (1.5 s) and volume (0.5) are what the
// file sounds like, not the file's own 6 s and volume 2: a 16-bit WAV at the
// game's rate that holds the tune as the model plays it, its fade, its end
// and its volume. (Every driver variant plays sample-exact through the
// player in the fixtures' playback tests.)
TEST(RenderTrack, TheLibraryTagsShapeTheSoundOverTheFilesOwn) {
    const FixtureTrack& track = TagsTrack();
    ASSERT_EQ(track.chain.size(), 2u);
    // With equal lengths the test could not tell whose tag had won.
    ASSERT_NE(track.chain[0].lengthMs, track.chain[1].lengthMs);
    RenderScratch scratch;
    RenderRun run = scratch.Render({track.path, "-o", scratch.Path("t.wav")});
    ASSERT_EQ(run.status, 0);
    EXPECT_TRUE(run.messages.empty()) << ::testing::PrintToString(run.messages);
    SoundFile file = ReadSoundFile(scratch.Path("t.wav"));
    const int rate = RateOf(track);
    EXPECT_EQ(file.info.samplerate, rate);
    EXPECT_EQ(file.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The sound ends with the library's fade and is silent from its end on.
    const size_t endSample = size_t(2 * (int64_t(track.chain[1].lengthMs + track.chain[1].fadeMs) * rate / 1000 + 1));
    // endSample counts interleaved stereo values: at a rate of 32000, say, 4000 ms are 128000
    // frames, one more allows for rounding, and twice that is 256002. The file may fall short of
    // it by less than a tenth of a second. Without this check a file cut off early would leave the
    // silence loop below with nothing to look at and pass.
    ASSERT_GT(file.samples.size(), endSample - 2 * rate / 10);
    for (size_t i = endSample; i < file.samples.size(); i++) ASSERT_EQ(file.samples[i], 0.0f) << i;
    EXPECT_EQ(Check(file, ReferenceSamples(track, {}), 4000), "");
    // ... and the file's volume 2 would have sounded different.
    std::vector<float> louder = ReferenceSamples(track, {});
    // The factor is the file's volume over the library's: 2 / 0.5 = 4.
    for (float& v : louder) v *= 4;
    EXPECT_NE(Check(file, louder, 4000), "");
}

TEST(RenderTrack, FlacAndAPipeOfWavHoldTheSameSamplesAndTheTags) {
    const FixtureTrack& track = DemoTracks().tracks.front();
    const std::vector<float> reference = ReferenceSamples(track, {});
    std::string tagText;
    // The expected tags are read from the track itself, so the fixture can change its texts
    // without a change here.
    ASSERT_EQ(ReadTagBlock(track.path.c_str(), TagHost::Foobar2000, tagText), TagStatus::Ok);
    auto tag = [&tagText](const char* name) {
        std::string value;
        GetTag(tagText, name, value);
        return value;
    };
    RenderScratch scratch;
    ASSERT_EQ(scratch.Render({track.path, "-o", scratch.Path("demo.flac")}).status, 0);
    SoundFile flac = ReadSoundFile(scratch.Path("demo.flac"));
    EXPECT_EQ(flac.info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_EQ(Check(flac, reference, 20000), "");

    // Through a real pipe, which cannot seek: the built program, as a user
    // runs it into a player.
    const std::string piped = scratch.Path("piped.wav");
    // The pipe into cat matters: with a plain redirection the program's standard output would be a
    // file, which can seek. The single quotes keep paths with spaces whole for the shell, so no
    // path may hold a single quote.
    const std::string command = std::string("'") + SONDREL_EXE + "' --settings '" + scratch.SettingsFile() +
                                "' render -q '" + track.path + "' -o - | cat > '" + piped + "'";
    // The shell reports the status of cat, the last command of the pipe, so it is the comparison
    // of the samples below that judges the render.
    ASSERT_EQ(RunProgram({"sh", "-c", command}), 0);
    SoundFile wav = ReadSoundFile(piped);
    EXPECT_EQ(Check(wav, reference, 20000), "");

    for (const SoundFile* file : {&flac, &wav}) {
        // Two missing titles would compare equal, so the track must have one. The names differ on
        // the two sides: game becomes the album and year the date.
        EXPECT_FALSE(tag("title").empty());
        EXPECT_EQ(file->tags.title, tag("title"));
        EXPECT_EQ(file->tags.artist, tag("artist"));
        EXPECT_EQ(file->tags.album, tag("game"));
        EXPECT_EQ(file->tags.date, tag("year"));
        EXPECT_EQ(file->tags.genre, tag("genre"));
        EXPECT_EQ(file->tags.comment, tag("comment"));
        EXPECT_EQ(file->tags.trackNumber, tag("track"));
    }
}

// --seek starts at the AI buffer that holds the target (whole buffers before
// it are dropped: the player's forward seek); --length moves the end, and the
// fade with it.
TEST(RenderTrack, SeekAndLengthMoveTheStartAndTheEnd) {
    const FixtureTrack& track = DriverTracks().tracks.front();
    const int rate = RateOf(track);
    RenderScratch scratch;
    ASSERT_EQ(scratch.Render({track.path, "--seek", "1234", "-o", scratch.Path("seek.wav")}).status, 0);
    ReferenceRequest from;
    from.seekTargetMs = 1234;
    const std::vector<float> fromTarget = ReferenceSamples(track, from);
    // The sizes count two values per frame, hence 500 and not 1000: at a rate of 32000, 64000
    // dropped values are 32000 frames, and 64000 * 500 / 32000 gives 1000 ms.
    const double startMs = (ReferenceSamples(track, {}).size() - fromTarget.size()) * 500.0 / rate;
    // The two bounds hold the model to the rule above: the start lies at or before the target, and
    // by less than the duration of one buffer.
    EXPECT_GT(startMs, 1234 - 1000.0 * track.setup.framesPerBuffer / rate);
    EXPECT_LE(startMs, 1234);
    EXPECT_EQ(Check(ReadSoundFile(scratch.Path("seek.wav")), fromTarget, 4000, startMs), "");

    for (int lengthMs : {1700, 600}) {   // inside the fade; shorter than the fade
        SCOPED_TRACE(lengthMs);
        ASSERT_EQ(scratch.Render({track.path, "--length", std::to_string(lengthMs), "-o", scratch.Path("l.wav")})
                      .status,
                  0);
        SoundFile file = ReadSoundFile(scratch.Path("l.wav"));
        // Allows less than 100 ms beyond the end: for 600 ms at a rate of 32000 the file must have
        // fewer than 2 * 700 * 32 = 44800 values.
        EXPECT_LT(file.samples.size(), size_t(2 * (lengthMs + 100) * rate / 1000));
        // A fade cannot be longer than the track. At 600 ms the minimum is the length itself, so
        // the fade begins with the first sample.
        const int fadeMs = std::min(ReferenceLength(track, 1.0).fadeMs, lengthMs);
        EXPECT_EQ(Check(file, ReferenceWithEnd(track, lengthMs, fadeMs), lengthMs), "");
    }
}

TEST(RenderTrack, TheSettingsFileChoosesTheFade) {
    const FixtureTrack& track = DriverTracks().tracks.front();
    RenderScratch scratch;
    scratch.WriteSettings([](Settings& s) { s.fadeType = FadeCosine; });
    ASSERT_EQ(scratch.Render({track.path, "-o", scratch.Path("c.wav")}).status, 0);
    ReferenceRequest cosine;
    cosine.fadeType = FadeCosine;
    const SoundFile file = ReadSoundFile(scratch.Path("c.wav"));
    EXPECT_EQ(Check(file, ReferenceSamples(track, cosine), 4000), "");
    // The default fade must not match, or the test would pass with the setting ignored.
    EXPECT_NE(Check(file, ReferenceSamples(track, {}), 4000), "");
}

// A library alone has no length: without a default length it would play
// forever.
TEST(RenderTrack, ATrackWithoutAnEndIsRefusedUnlessGivenALength) {
    const FixtureTrack& track = DriverTracks().tracks.front();
    // The library lies beside the track under the same stem, so only the text after the last dot
    // changes.
    const std::string library = track.path.substr(0, track.path.rfind('.')) + ".usflib";
    RenderScratch scratch;
    scratch.WriteSettings([](Settings& s) { s.useDefaultTrackLength = 0; });
    RenderRun refused = scratch.Render({library, "-o", scratch.Path("lib.wav")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.Said("--length")) << (refused.messages.empty() ? "" : refused.messages.back());
    EXPECT_FALSE(ReadSoundFile(scratch.Path("lib.wav")).opened);

    ASSERT_EQ(scratch.Render({library, "--length", "800", "-o", scratch.Path("lib.wav")}).status, 0);
    SoundFile file = ReadSoundFile(scratch.Path("lib.wav"));
    // The expected fade is 0: the library plays at its level up to 800 ms and stops there.
    EXPECT_EQ(FirstDifference(file.samples, As16Bit(ReferenceWithEnd(track, 800, 0)), file.info.samplerate, 800), "");
}

TEST(RenderTrack, AFailedTrackDoesNotStopTheOthers) {
    const FixtureSet& demo = DemoTracks();
    RenderScratch scratch;
    // An empty name gives the scratch directory with a slash at its end, so file names can be
    // appended to it directly. It exists already, as it must to take the output of several tracks.
    const std::string dir = scratch.Path("");
    // The missing file stands between two good ones, so the second good track shows that the run
    // went on after the failure.
    RenderRun run = scratch.Render({demo.tracks[0].path, scratch.Path("missing.miniusf"), demo.tracks[1].path,
                                    "-o", dir, "--recompiler"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.Said("missing.miniusf"));
    int recompilerNotes = 0;
    // Each comparison adds 0 or 1. The sum must be 1 although three tracks are named: the note
    // belongs to the run, not to each track.
    for (const std::string& m : run.messages) recompilerNotes += m.find("recompiler") != std::string::npos;
    EXPECT_EQ(recompilerNotes, 1);
    EXPECT_FALSE(ReadSoundFile(scratch.Path("missing.wav")).opened);
    // This walks the whole set, so the command above has to name every track in it.
    for (const FixtureTrack& track : demo.tracks) {
        SCOPED_TRACE(track.path);
        const std::string name = track.path.substr(track.path.rfind('/') + 1);
        SoundFile file = ReadSoundFile(dir + name.substr(0, name.rfind('.')) + ".wav");
        EXPECT_EQ(Check(file, ReferenceSamples(track, {}), 20000), "");
    }
}

TEST(RenderTrack, UsageErrorsWriteNothing) {
    const FixtureTrack& track = DriverTracks().tracks.front();
    RenderScratch scratch;
    // A value that is no number, two tracks for one output file, and an unknown option. The second
    // word differs in each case and so serves as its trace.
    const std::vector<std::vector<std::string>> cases = {
        {track.path, "--seek", "soon", "-o", scratch.Path("u.wav")},
        {track.path, track.path, "-o", scratch.Path("u.wav")},
        {track.path, "--bogus", "-o", scratch.Path("u.wav")},
    };
    for (const auto& words : cases) {
        SCOPED_TRACE(words[1]);
        EXPECT_EQ(scratch.Render(words).status, 2);
        EXPECT_FALSE(ReadSoundFile(scratch.Path("u.wav")).opened);
    }
}

}  // namespace
