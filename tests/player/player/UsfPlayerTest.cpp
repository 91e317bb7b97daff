/*
 * Runs UsfPlayer through opening, closing, seeking and information queries on files held in
 * memory. The fixture gives each player its file system and settings file, and collects the error
 * messages that the code under test shows. Prepare has to run before Open or GetFileInfo, because
 * the constructor takes only a path. The message list, the error sink and HostKind are global, so
 * they are set afresh for each test.
 */
#include "player/UsfPlayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/SaveStateBuilder.h"
#include "fixtures/UsfFileBuilder.h"
#include "machine/CPU.h"
#include "machine/Memory.h"
#include "platform/DisplayError.h"
#include "player/ConfigStore.h"
#include "player/Audio.h"
#include "tests/player/settings/TempFile.h"
#include "usf/UsfLoaderFiles.h"

namespace {

// CollectMessage gets no pointer to the fixture, so the list is a function-local static that
// outlives each test; SetUp empties it.
std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
}

void CollectMessage(const char* text) { Messages().push_back(text); }

// A state whose game counts in a loop with interrupts off, forever.
SaveStateBuilder CountingState() {
    SaveStateBuilder state;
    // The start address has to match the one the program words are written to, or the machine
    // would start outside the loop.
    state.SetPC(0x80000400).SetNextViCount(0x10000);
    state.WriteRdramWords(0x80000400, {0x25080001, 0x1000FFFE, 0x00000000});
    return state;
}

class UsfPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Messages().clear();
        // The sink belongs to the whole process, so the old one is kept here and put back in
        // TearDown.
        previousSink = SetErrorSink(CollectMessage);
        // Setting the host here gives each test the Winamp behaviour, whatever an earlier test
        // chose.
        HostKind = HostWinamp;
        settingsFile = settingsTemp.path();
        // The interpreter runs in every build.
        WriteSettings("use recompiler=No\r\n");
    }
    void TearDown() override {
        SetErrorSink(previousSink);
    }

    void WriteSettings(const std::string& lines) {
        // Opening the stream empties the file, so each call replaces all earlier lines; a test
        // that still wants the interpreter has to repeat "use recompiler=No". The version line
        // matters too: without it, loading first fills the file up with the current values.
        std::ofstream(settingsFile, std::ios::binary) << "[Sondrel]\r\nversion=" << kSettingsVersion << "\r\n" << lines;
    }

    // A player that reads the test's files and settings.
    void Prepare(UsfPlayer& player) {
        // The player only borrows this pointer. The fixture's files outlive the players, which are
        // locals of the test bodies.
        player.fileSystem = &files;
        player.settingsFile = settingsFile;
    }

    MemoryFileSystem files;
    TempFile settingsTemp;
    std::string settingsFile;
    ErrorSink previousSink = nullptr;
};

TEST_F(UsfPlayerTest, LengthAndPositionAreZeroWithoutAMachine) {
    files.Add("t.usf", UsfFileBuilder().SetState(CountingState()).SetTag("length", "1:00").Build());
    UsfPlayer player("t.usf");
    Prepare(player);
    EXPECT_EQ(player.GetLength(), 0);
    EXPECT_EQ(player.GetPosition(), 0);
    ASSERT_EQ(player.Open("t.usf"), 0);
    // With a length tag and no fade tag, the default fade is not added: 1:00 is exactly 60000.
    EXPECT_EQ(player.GetLength(), 60000);
    player.Close();
    EXPECT_EQ(player.cpu, nullptr);
    EXPECT_EQ(player.memory, nullptr);
    EXPECT_EQ(player.GetLength(), 0);
    EXPECT_EQ(player.GetPosition(), 0);
}

TEST_F(UsfPlayerTest, FailedOpenShowsWhyAndLeavesNoMachine) {
    UsfPlayer player;
    Prepare(player);
    EXPECT_NE(player.Open("absent.usf"), 0);
    EXPECT_EQ(player.cpu, nullptr);
    EXPECT_EQ(player.memory, nullptr);
    EXPECT_EQ(player.GetLength(), 0);
    // Two messages are expected in this order: the cause first, then the failure of the whole
    // load.
    std::vector<std::string> expected = {"Failed to open file\nabsent.usf", "Error loading USF\nFilename: 'absent.usf'"};
    EXPECT_EQ(Messages(), expected);
}

TEST_F(UsfPlayerTest, PathsLongerThanTheFieldAreRefused) {
    // 260 characters are refused and the 259 further down are accepted, so the limit leaves room
    // for the terminating NUL.
    std::string longPath(260, 'p');
    UsfPlayer player;
    Prepare(player);
    EXPECT_NE(player.Open(longPath.c_str()), 0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("Path is too long", 0), 0u);

    Messages().clear();
    UsfPlayer info(longPath.c_str());
    Prepare(info);
    // An unlikely start value shows that a refused query does not write its output.
    int length = -5;
    info.GetFileInfo(nullptr, 0, &length);
    EXPECT_EQ(length, -5);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("Path is too long", 0), 0u);

    std::string fits(259, 'p');
    files.Add(fits, UsfFileBuilder().SetState(CountingState()).Build());
    Messages().clear();
    // This is the same player that refused the long path, so a refusal has to leave it fit for a
    // later Open.
    EXPECT_EQ(player.Open(fits.c_str()), 0);
    EXPECT_STREQ(player.path, fits.c_str());
}

TEST_F(UsfPlayerTest, OpenAppliesTheStoredSettings) {
    WriteSettings("use recompiler=No\r\ndefault length=20\r\ndefault fade length=2\r\ndefault volume=0.5\r\n");
    files.Add("t.usf", UsfFileBuilder().SetState(CountingState()).SetTag("volume", "3").Build());
    UsfPlayer player;
    Prepare(player);
    ASSERT_EQ(player.Open("t.usf"), 0);
    EXPECT_EQ(player.settings.defaultLength, 20);
    EXPECT_EQ(player.useRecompilerForMachine, 0);
    EXPECT_EQ(player.cpu->CoreChoice, 0u);
    // The memory has to point at the CPU of the same machine; the restart test checks this again
    // after a rebuild.
    EXPECT_EQ(player.memory->Cpu, player.cpu);
    // There is no length tag, so the stored defaults apply: 20 s plus 2 s of fade.
    EXPECT_EQ(player.GetLength(), 22000);
    EXPECT_EQ(player.cpu->audio->fadeMs, 2000);
    // The volume tag scales the stored default volume: 3 * 0.5 = 1.5.
    EXPECT_DOUBLE_EQ(player.cpu->audio->volume, 1.5);
    // The audio reads the host volume through a pointer into the player, so the player must stay
    // in place while its machine exists.
    EXPECT_EQ(player.cpu->audio->hostVolumePtr, &player.hostVolume);
}

TEST_F(UsfPlayerTest, HostVariablesReplaceTheSettingsFileWhenGiven) {
    files.Add("t.usf", UsfFileBuilder().SetState(CountingState()).Build());
    MemoryConfigStore store;
    Settings chosen;
    chosen.fadeType = FadeCosine;
    chosen.defaultLength = 7;
    // The settings file written in SetUp says No here, so a CoreChoice of 1 can only come from the
    // store.
    chosen.useRecompiler = 1;
    chosen.Save(store);
    UsfPlayer player;
    Prepare(player);
    player.configStore = &store;
    ASSERT_EQ(player.Open("t.usf"), 0);
    EXPECT_EQ(player.settings.fadeType, FadeCosine);
    EXPECT_EQ(player.cpu->CoreChoice, 1u);
    // 7 s from the store plus the built-in fade of 10 s, which was saved along with it.
    EXPECT_EQ(player.GetLength(), 17000);
}

TEST_F(UsfPlayerTest, ConstructionKeepsBuiltInDefaults) {
    WriteSettings("use recompiler=No\r\ndefault length=20\r\n");
    UsfPlayer player("x.usf");
    EXPECT_STREQ(player.path, "x.usf");
    // Without an Open the built-in values stay, 1 and 180, and not the No and 20 of the settings
    // file.
    EXPECT_EQ(player.settings.useRecompiler, 1);
    EXPECT_EQ(player.settings.defaultLength, 180);
    EXPECT_EQ(player.cpu, nullptr);
    EXPECT_EQ(player.stateBuffer, nullptr);
}

TEST_F(UsfPlayerTest, SeekingForwardOnlyMovesTheTarget) {
    files.Add("t.usf", UsfFileBuilder().SetState(CountingState()).SetTag("length", "1:00").Build());
    UsfPlayer player;
    Prepare(player);
    ASSERT_EQ(player.Open("t.usf"), 0);
    CPU* machine = player.cpu;
    // The position is still 0, so neither seek goes backwards: the machine is kept, and the later
    // target replaces the earlier one.
    player.Seek(0);
    player.Seek(30000);
    EXPECT_EQ(player.cpu, machine);
    EXPECT_DOUBLE_EQ(player.cpu->audio->seekTargetMs.load(), 30000);
    EXPECT_EQ(player.seeking.load(), 0);
}

TEST_F(UsfPlayerTest, SeekingBackwardsRestartsTheMachineFromTheLoadedState) {
    files.Add("t.usf",
              UsfFileBuilder()
                  .SetState(CountingState())
                  .SetTag("length", "1:00")
                  .SetTag("fade", "5")
                  .SetTag("volume", "0.25")
                  .Build());
    for (int allowed : {0, 1}) {
        UsfPlayer player;
        Prepare(player);
        ASSERT_EQ(player.Open("t.usf"), 0);
        // This has to follow Open, which loads the stored settings over whatever was set before.
        player.settings.seekBackwards = allowed;
        ASSERT_EQ(player.Start(), 0);
        // As if five seconds had been played.
        player.cpu->audio->sampleRate = 32000;
        player.cpu->audio->outputOpen = 1;
        player.cpu->audio->positionMs = 5000;
        // Confirms that the faked audio fields really count as a position; otherwise the seek to
        // 1000 would not be a backward one.
        ASSERT_EQ(player.GetPosition(), 5000);
        // Any second read would fail on an empty file system, so a restart that works has to use
        // what Open kept in memory.
        MemoryFileSystem nothing;
        player.fileSystem = &nothing;   // the file is not read again
        player.Seek(1000);
        ASSERT_NE(player.cpu, nullptr);
        // Fetched only after the seek, because a restart builds a new machine and an earlier
        // reference could be left dangling.
        Audio& audio = *player.cpu->audio;
        if (allowed) {
            EXPECT_EQ(audio.positionMs.load(), 0);
            EXPECT_DOUBLE_EQ(audio.seekTargetMs.load(), 1000);
            // Length, fade and volume come from tags read by Open, and have to carry over to the
            // new audio: 60000 + 5000 = 65000.
            EXPECT_EQ(audio.endTimeMs, 65000);
            EXPECT_EQ(audio.fadeMs, 5000);
            EXPECT_DOUBLE_EQ(audio.volume, 0.25);
            EXPECT_EQ(audio.hostVolumePtr, &player.hostVolume);
            EXPECT_EQ(player.memory->Cpu, player.cpu);
            EXPECT_EQ(player.cpu->ThreadStarted, 1u);
        } else {
            // With backward seeking off the request is dropped entirely: neither the position nor
            // the target moves.
            EXPECT_EQ(audio.positionMs.load(), 5000);
            EXPECT_DOUBLE_EQ(audio.seekTargetMs.load(), 0);
        }
        player.Close();
        // GoogleTest evaluates the streamed part only on failure, so front() is not called on an
        // empty list.
        EXPECT_TRUE(Messages().empty()) << Messages().front();
    }
}

TEST_F(UsfPlayerTest, FileInfoGivesTitleAndLengthFromTheFileAlone) {
    WriteSettings("use recompiler=No\r\ndefault length=20\r\n");
    files.Add("dir/tagged.usf", UsfFileBuilder()
                                    .SetTag("game", "Game")
                                    .SetTag("title", "Song")
                                    .SetTag("length", "3:05")
                                    .SetTag("fade", "10")
                                    .SetLib("lib.usflib")
                                    .Build());
    // The library's 9:00 has to stay out of the answer: the query takes 3:05 plus 10 s from the
    // file itself, 195000.
    files.Add("dir/lib.usflib", UsfFileBuilder().SetTag("length", "9:00").Build());
    // Without tags the title is the file name, less folder and extension. The length is the
    // built-in 180 s plus 10 s, not the 20 s of the settings file.
    files.Add("dir/bare.usf", UsfFileBuilder().Build());
    files.Add("dir/other.psf", UsfFileBuilder().SetSignature({'P', 'S', 'F', 0x01}).Build());
    // Failed queries show one message and leave title and length as the caller set them.
    struct {
        const char* path;
        const char* title;
        int lengthMs;
        const char* message;
    } cases[] = {
        {"dir/tagged.usf", "Game - Song", 195000, nullptr},
        {"dir/bare.usf", "bare", 190000, nullptr},
        {"dir/absent.usf", "unchanged", -1, "Failed to open file\ndir/absent.usf"},
        {"dir/other.psf", "unchanged", -1, "Not a USF file\ndir/other.psf"},
    };
    for (const auto& c : cases) {
        Messages().clear();
        UsfPlayer info(c.path);
        Prepare(info);
        char title[64] = "unchanged";
        int length = -1;
        info.GetFileInfo(title, sizeof title, &length);
        EXPECT_STREQ(title, c.title) << c.path;
        EXPECT_EQ(length, c.lengthMs) << c.path;
        if (c.message) {
            ASSERT_EQ(Messages().size(), 1u) << c.path;
            EXPECT_EQ(Messages()[0], c.message);
        } else {
            EXPECT_TRUE(Messages().empty()) << c.path;
        }
    }
}

// A NUL byte is whitespace to the tag grammar: the tags after it count for
// the information query just as they count when the track plays.
TEST_F(UsfPlayerTest, FileInfoReadsTagsPastANulByte) {
    using namespace std::string_literals;
    // The s suffix makes a std::string of the literal's full length; as a plain C string it would
    // end at the NUL and lose the later tags.
    Bytes usf = UsfFileBuilder().SetState(CountingState()).SetTagText("game=G\0\nlength=1:00\nfade=5\ntitle=T\n"s).Build();
    files.Add("t.usf", usf);
    files.Add("file://t.usf", usf);
    // The same bytes give "G - T" for Winamp, which applies the title format, and plain "T" for
    // foobar2000, which takes the title tag alone.
    const struct {
        int host;
        const char* path;
        const char* title;
    } cases[] = {{HostWinamp, "t.usf", "G - T"}, {HostFoobar2000, "file://t.usf", "T"}};
    for (const auto& c : cases) {
        HostKind = c.host;
        UsfPlayer info(c.path);
        Prepare(info);
        char title[64] = "unchanged";
        int length = -1;
        info.GetFileInfo(title, sizeof title, &length);
        EXPECT_STREQ(title, c.title) << c.path;
        EXPECT_EQ(length, 65000) << c.path;
    }
    // The rest of the test plays the file, so the host goes back to Winamp first.
    HostKind = HostWinamp;

    UsfPlayer player;
    Prepare(player);
    ASSERT_EQ(player.Open("t.usf"), 0);
    EXPECT_EQ(player.GetLength(), 65000);
    EXPECT_TRUE(Messages().empty()) << Messages().front();
}

TEST_F(UsfPlayerTest, FileInfoTitleIsCutToTheBuffer) {
    files.Add("t.usf", UsfFileBuilder().SetTag("game", "A long game name").SetTag("title", "x").Build());
    UsfPlayer info("t.usf");
    Prepare(info);
    char title[8];
    // The filler makes a missing terminator show. Eight bytes hold seven characters of the title
    // and the NUL, hence "A long ".
    memset(title, '#', sizeof title);
    info.GetFileInfo(title, sizeof title, nullptr);
    EXPECT_STREQ(title, "A long ");
}

TEST_F(UsfPlayerTest, Foobar2000InfoNeedsAFileOrArchivePath) {
    HostKind = HostFoobar2000;
    files.Add("file://t.usf", UsfFileBuilder().SetTag("title", "Tagged").SetTag("game", "G").Build());
    files.Add("file://untitled.usf", UsfFileBuilder().SetTag("game", "G").Build());
    // A title of nothing but spaces counts as missing, so the file name is used, just as when
    // there is no title tag.
    files.Add("file://blank.usf", UsfFileBuilder().SetTagText("title=  \ngame=G\n").Build());
    struct {
        const char* path;
        const char* title;
        const char* message;
    } cases[] = {
        {"file://t.usf", "Tagged", nullptr},
        {"file://untitled.usf", "untitled", nullptr},
        {"file://blank.usf", "blank", nullptr},
        {"t.usf", "unchanged", "USF is not a regular file?\nt.usf"},
    };
    for (const auto& c : cases) {
        Messages().clear();
        UsfPlayer info(c.path);
        Prepare(info);
        char title[64] = "unchanged";
        info.GetFileInfo(title, sizeof title, nullptr);
        EXPECT_STREQ(title, c.title) << c.path;
        if (c.message) {
            ASSERT_EQ(Messages().size(), 1u);
            EXPECT_EQ(Messages()[0], c.message);
        }
    }
    // Puts the global back to the value the fixture starts with.
    HostKind = HostWinamp;
}

}  // namespace
