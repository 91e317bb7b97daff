#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "machine/CPU.h"
#include "player/Audio.h"
#include "player/UsfPlayer.h"
#include "tests/cli/e2e/RenderRun.h"

namespace {

namespace fs = std::filesystem;

// The set whose library brings length, fade and volume: after a backward
// seek the track still ends, fades and sounds at the library's level, and
// the machine is rebuilt from what was loaded: the files are gone by then.
TEST(BackwardSeek, RebuildsTheMachineFromTheLoadedImagesKeepingLengthFadeAndVolume) {
    const FixtureTrack& track = DriverTracks().tracks.back();
    ASSERT_TRUE(track.chain.back().hasVolume);
    RenderScratch scratch;
    const fs::path from(track.path);
    const std::string copy = scratch.Path(from.filename().string());
    const std::string libCopy = scratch.Path(from.stem().string() + ".usflib");
    fs::copy_file(track.path, copy);
    fs::copy_file(from.parent_path() / (from.stem().string() + ".usflib"), libCopy);
    scratch.WriteSettings([](Settings& s) {
        s.seekBackwards = 1;
        s.useRecompiler = 0;
    });

    MessageLog log;
    UsfPlayer player;
    player.settingsFile = scratch.SettingsFile();
    ASSERT_EQ(player.Open(copy.c_str()), 0);
    const int lengthMs = player.GetLength();
    player.Start();
    std::vector<float> block;
    std::vector<float> played;
    while (played.size() < 2 * 48000u && player.cpu->audio->TakeBuffer(block))
        played.insert(played.end(), block.begin(), block.end());
    ASSERT_GE(player.GetPosition(), 1000);
    fs::remove(copy);
    fs::remove(libCopy);

    player.Seek(700);
    EXPECT_EQ(player.GetLength(), lengthMs);
    played.clear();
    while (player.cpu->audio->TakeBuffer(block)) played.insert(played.end(), block.begin(), block.end());
    EXPECT_TRUE(log.Messages().empty());

    ReferenceRequest after;
    after.seekTargetMs = 700;
    const std::vector<float> expected = ReferenceSamples(track, after);
    const int rate = ReferenceSampleRate(track.setup.dacRate, false);
    const double startMs = (ReferenceSamples(track, {}).size() - expected.size()) * 500.0 / rate;
    EXPECT_LE(startMs, 700);
    EXPECT_EQ(FirstDifference(played, expected, rate, lengthMs, startMs), "");
}

}  // namespace
