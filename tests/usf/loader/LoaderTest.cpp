/*
 * Runs LoadUsfFiles on files built in memory and checks what it leaves in the player and in the
 * result. A test adds files under full paths, calls Load, then reads cartridge pages, the state
 * buffer, flags, track length and the messages caught by an error sink. The sink and HostKind are
 * global, so the fixture sets them before each test and puts them back after it. The last test
 * reads real files from disk instead.
 */
#include "usf/UsfLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/SaveStateBuilder.h"
#include "fixtures/UsfFileBuilder.h"
#include "machine/Memory.h"
#include "platform/DisplayError.h"
#include "player/UsfPlayer.h"
#include "tests/player/settings/TempFile.h"
#include "usf/UsfLoaderFiles.h"

namespace {

// The sink is a plain function with no object to write to, so the messages sit in one shared list.
// SetUp empties it for each test; a test that loads twice must clear it itself before it looks at
// the first message.
std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
}

void CollectMessage(const char* text) { Messages().push_back(text); }

// A player with memory and no machine, reading files from memory.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Messages().clear();
        previousSink = SetErrorSink(CollectMessage);
        HostKind = HostWinamp;
        player.memory = new Memory(false);
        ASSERT_TRUE(player.memory->IsReady());
        player.fileSystem = &files;
        // No settings file by default; the audio HLE test sets its own.
        player.settingsFile.clear();
    }
    void TearDown() override {
        SetErrorSink(previousSink);
        HostKind = HostWinamp;
    }

    void Add(const std::string& path, const UsfFileBuilder& file) { files.Add(path, file.Build()); }

    // The path must fit the fixed buffer in the player. Every call also checks that no file stayed
    // open, whether the load worked or not. That check is an EXPECT because gtest's ASSERT macros
    // need a function returning void.
    int Load(const std::string& path = "set/main.miniusf") {
        strcpy(player.path, path.c_str());
        int status = LoadUsfFiles(player, result);
        EXPECT_EQ(files.OpenCount(), 0) << "a file was left open";
        return status;
    }

    // Cartridge memory is split into 1 MB pages: offset 0x1FFFF0 is byte 0xFFFF0 of page 1. An
    // absent page reads as 0, just like a stored zero, so tests that care about the difference
    // look at RomPages directly.
    uint8_t RomByte(uint32_t offset) const {
        const uint8_t* page = player.memory->RomPages[offset >> 20];
        return page ? page[offset & 0xFFFFF] : 0;
    }

    bool StateIsZero() const {
        for (uint32_t i = 0; i < kStateImageBytes; ++i)
            if (player.stateBuffer[i]) return false;
        return true;
    }

    MemoryFileSystem files;
    UsfPlayer player;
    UsfLoadResult result;
    ErrorSink previousSink = nullptr;
};

TEST_F(LoaderTest, FileWithNoReservedSectionLoadsEmpty) {
    Add("set/main.miniusf", UsfFileBuilder().OverrideReservedSize(0));
    ASSERT_EQ(Load(), 0);
    EXPECT_TRUE(Messages().empty());
    // A load without cartridge data allocates no page, yet the cartridge space is still set to 64
    // MB.
    for (uint8_t* page : player.memory->RomPages) EXPECT_EQ(page, nullptr);
    EXPECT_EQ(player.memory->RomSpaceSize, 0x4000000u);
    EXPECT_TRUE(StateIsZero());
}

TEST_F(LoaderTest, CartridgeChunkAcrossAPageBoundaryFillsBothPages) {
    Bytes data(0x30);
    // The values run from 0xA0 to 0xCF and are never zero, so a byte that was not copied cannot
    // pass for a copied one.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(0xA0 + i);
    Add("set/main.miniusf",
        UsfFileBuilder().AddCartridgeChunk(0x1FFFF0, data).SetSectionMagic(Section::State, 0));
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(player.memory->RomPages[0], nullptr);
    ASSERT_NE(player.memory->RomPages[1], nullptr);
    ASSERT_NE(player.memory->RomPages[2], nullptr);
    for (uint32_t i = 0; i < data.size(); ++i) EXPECT_EQ(RomByte(0x1FFFF0 + i), data[i]) << i;
    EXPECT_EQ(RomByte(0x1FFFEF), 0);
    EXPECT_EQ(RomByte(0x200020), 0);
    // A state section with magic 0 leaves the image empty for the machine to refuse.
    EXPECT_TRUE(StateIsZero());
}

TEST_F(LoaderTest, SaveStatesOfBothRdramSizesLandWhole) {
    for (uint32_t rdram : {0x400000u, 0x800000u}) {
        SaveStateBuilder state(rdram);
        state.SetPC(0x80001000).SetGPR(4, 0x1122334455667788ull);
        state.WriteRdramWords(0x80000400, {0xDEADBEEF, 0x01020304});
        // The last 8 bytes of RDRAM, to show that the image is copied right up to the end of
        // either size.
        state.WriteRdramWords(0x80000000 + rdram - 8, {0xCAFEF00D, 0x0BADC0DE});
        state.WriteDmem(0xFC0, {1, 2, 3, 4}).WriteImem(0xFFC, {5, 6, 7, 8});
        Add("set/main.miniusf", UsfFileBuilder().SetState(state));
        ASSERT_EQ(Load(), 0) << rdram;
        Bytes image = state.Image();
        // Keeps the memcmp below inside the state buffer.
        ASSERT_LE(image.size(), size_t(kStateImageBytes));
        EXPECT_EQ(memcmp(player.stateBuffer, image.data(), image.size()), 0) << rdram;
        bool restZero = true;
        // The image for 4 MB is shorter than the buffer, and what lies behind it must be zero.
        for (size_t i = image.size(); i < kStateImageBytes; ++i) restZero = restZero && !player.stateBuffer[i];
        EXPECT_TRUE(restZero) << rdram;
    }
}

// Image bytes and tags have opposite winners. The main file's four bytes replace the first half of
// the library's eight, giving "MMMMllll", while length, fade and volume come from the library. The
// enable flags add up: one is set by each file and both end up on.
TEST_F(LoaderTest, MainFileBytesWinOverTheLibraryInBothImages) {
    UsfFileBuilder library;
    library.AddCartridgeChunk(0x1000, {'L', 'L', 'L', 'L', 'l', 'l', 'l', 'l'})
        .AddStateChunk(0x1000, {'L', 'L', 'L', 'L', 'l', 'l', 'l', 'l'})
        .SetTag("length", "2:00")
        .SetTag("fade", "3")
        .SetTag("volume", "0.5")
        .SetTag("_enableFIFOfull", "1");
    UsfFileBuilder main;
    main.AddCartridgeChunk(0x1000, {'M', 'M', 'M', 'M'})
        .AddStateChunk(0x1000, {'M', 'M', 'M', 'M'})
        .SetTag("length", "1:00")
        .SetTag("fade", "5")
        .SetTag("volume", "2")
        .SetTag("_enablecompare", "yes")
        .SetLib("lib/set.usflib");
    Add("set/lib/set.usflib", library);
    Add("set/main.miniusf", main);
    ASSERT_EQ(Load(), 0);
    EXPECT_TRUE(Messages().empty());
    const char expected[] = "MMMMllll";
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(RomByte(0x1000 + i), uint8_t(expected[i])) << i;
        EXPECT_EQ(player.stateBuffer[0x1000 + i], uint8_t(expected[i])) << i;
    }
    // The end time includes the fade: 2:00 is 120000 ms, plus 3000 ms.
    EXPECT_EQ(result.length.endTimeMs, 123000);
    EXPECT_EQ(result.length.fadeMs, 3000);
    EXPECT_DOUBLE_EQ(result.volume, 0.5);
    EXPECT_EQ(player.enableCompare, 1);
    EXPECT_EQ(player.enableFifoFull, 1);
}

// The first load leaves a cartridge page, a state byte and a flag behind. The second file sets
// none of them, so anything still there would be left over from the first load.
TEST_F(LoaderTest, EachLoadStartsFromEmptyImagesAndFlags) {
    Add("set/first.usf", UsfFileBuilder().AddCartridgeChunk(0x500000, {9, 9, 9, 9}).AddStateChunk(8, {7}).SetTag(
                             "_enablecompare", "1"));
    Add("set/second.usf", UsfFileBuilder().SetSectionMagic(Section::State, 0));
    ASSERT_EQ(Load("set/first.usf"), 0);
    ASSERT_EQ(player.enableCompare, 1);
    ASSERT_EQ(Load("set/second.usf"), 0);
    // Offset 0x500000 of the first file lies in page 5.
    EXPECT_EQ(player.memory->RomPages[5], nullptr);
    EXPECT_TRUE(StateIsZero());
    EXPECT_EQ(player.enableCompare, 0);
    EXPECT_DOUBLE_EQ(result.volume, player.settings.defaultVolume);
}

// The main file has a tag block but no length tag, so the length rules supply 190000 ms. The bare
// file has no block, so the rules are skipped and the length is 0, which also shows that the
// earlier result is not carried over.
TEST_F(LoaderTest, LengthRulesRunOnlyForFilesWithATagBlock) {
    player.settings.alwaysUseGivenTrackLength = 1;
    player.settings.useDefaultTrackLength = 0;
    Add("set/main.miniusf", UsfFileBuilder().SetLib("lib.usflib"));
    Add("set/lib.usflib", UsfFileBuilder());
    // The builder writes a tag block only when it holds a tag; "_lib" is one.
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(result.length.endTimeMs, 190000);

    Add("set/bare.usf", UsfFileBuilder());
    ASSERT_EQ(Load("set/bare.usf"), 0);
    EXPECT_EQ(result.length.endTimeMs, 0);
}

// One way for a load to fail. The name only labels a failed check.
struct Refusal {
    const char* name;
    // Fills an empty file system, since a case may need several files under chosen paths.
    std::function<void(MemoryFileSystem&)> files;
    std::vector<std::string> messages;   // before "Error loading USF"
};

Bytes Built(const UsfFileBuilder& builder) { return builder.Build(); }

std::vector<Refusal> Refusals() {
    const std::string main = "set/main.miniusf";
    // Builds a chain in which each file names the next and the last names none. With length 17 the
    // files are main and l1 to l16, so l16 is the one over the limit. The inner lambda copies
    // length because it runs after chainOf has returned.
    auto chainOf = [](int length) {
        return [length](MemoryFileSystem& files) {
            for (int i = 0; i < length; ++i) {
                UsfFileBuilder file;
                if (i + 1 < length) file.SetLib("l" + std::to_string(i + 1) + ".usflib");
                files.Add(i == 0 ? "set/main.miniusf" : "set/l" + std::to_string(i) + ".usflib", file.Build());
            }
        };
    };
    return {
        {"missing file", [](MemoryFileSystem&) {}, {"Failed to open file\nset/main.miniusf"}},
        {"not a PSF",
         [](MemoryFileSystem& f) { f.Add("set/main.miniusf", Built(UsfFileBuilder().SetSignature({'P', 'S', 'X', 0x21}))); },
         {"Not a USF file\nset/main.miniusf"}},
        {"PSF of another kind",
         [](MemoryFileSystem& f) { f.Add("set/main.miniusf", Built(UsfFileBuilder().SetSignature({'P', 'S', 'F', 0x01}))); },
         {"Not a USF file\nset/main.miniusf"}},
        {"shorter than a header", [](MemoryFileSystem& f) { f.Add("set/main.miniusf", {'P', 'S', 'F', 0x21, 0}); },
         {"Not a USF file\nset/main.miniusf"}},
        {"program section",
         [](MemoryFileSystem& f) { f.Add("set/main.miniusf", Built(UsfFileBuilder().SetProgram({1, 2, 3, 4}))); },
         {"What's in code?\nYou are probably using an old format USF, download a new version."}},
        {"bad cartridge magic",
         [](MemoryFileSystem& f) {
             // No message of its own is expected here, only the closing one that the test appends.
             f.Add("set/main.miniusf", Built(UsfFileBuilder().SetSectionMagic(Section::Cartridge, 0x12345678)));
         },
         {}},
        {"bad save-state magic",
         [](MemoryFileSystem& f) {
             f.Add("set/main.miniusf", Built(UsfFileBuilder().SetSectionMagic(Section::State, 0x12345678)));
         },
         {"Bad sparse ROM"}},
        {"cartridge chunk shorter than its length",
         [](MemoryFileSystem& f) {
             // The chunk claims 0x100 bytes, more than the whole 40-byte file.
             f.Add("set/main.miniusf",
                   Built(UsfFileBuilder().AddLyingChunk(Section::Cartridge, 0x100, 0, {1, 2, 3, 4}).TruncateTo(40)));
         },
         {"Failed to copy sparse to memory\nlen=00000100"}},
        {"save-state chunk shorter than its length",
         [](MemoryFileSystem& f) {
             UsfFileBuilder file;
             // Cartridge magic 0 lets the loader pass that section and reach the state chunk,
             // which claims 0x80 bytes but carries 4.
             file.SetSectionMagic(Section::Cartridge, 0).AddLyingChunk(Section::State, 0x80, 0, {1, 2, 3, 4});
             // The full size is needed to cut off the last 4 bytes, so the file is built once
             // before it is shortened.
             f.Add("set/main.miniusf", Built(file.TruncateTo(file.Build().size() - 4)));
         },
         {"Failed to copy sparse to memory\nlen=00000080"}},
        {"section cut inside a chunk header",
         [](MemoryFileSystem& f) {
             // 16 bytes of file header, 4 of section magic, then only 6 of the 8 bytes that hold a
             // chunk's length and offset.
             f.Add("set/main.miniusf", Built(UsfFileBuilder().AddCartridgeChunk(0, {1, 2, 3, 4}).TruncateTo(16 + 4 + 6)));
         },
         {"Sparse section ends inside a chunk header"}},
        {"cartridge chunk beyond 64 MB",
         [](MemoryFileSystem& f) {
             // 0x3FFFFFE + 4 is 0x4000002, two bytes past 64 MB.
             f.Add("set/main.miniusf", Built(UsfFileBuilder().AddCartridgeChunk(0x3FFFFFE, {1, 2, 3, 4})));
         },
         {"Cartridge chunk reaches beyond 64 MB of cartridge\noffset=03fffffe len=00000004"}},
        {"cartridge chunk whose length wraps",
         [](MemoryFileSystem& f) {
             // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, which would look like a valid end. The
             // range check must not rely on that sum.
             f.Add("set/main.miniusf",
                   Built(UsfFileBuilder().AddLyingChunk(Section::Cartridge, 0xFFFFFFF0, 0x20, {1, 2, 3, 4})));
         },
         {"Cartridge chunk reaches beyond 64 MB of cartridge\noffset=00000020 len=fffffff0"}},
        {"save-state chunk beyond the image",
         [](MemoryFileSystem& f) {
             // The chunk starts two bytes before the end of the image and runs two bytes past it.
             f.Add("set/main.miniusf", Built(UsfFileBuilder().AddStateChunk(8408760 - 2, {1, 2, 3, 4})));
         },
         {"Save-state chunk reaches beyond the 8408760-byte save-state image\noffset=00804eb6 len=00000004"}},
        {"missing library",
         [](MemoryFileSystem& f) { f.Add("set/main.miniusf", Built(UsfFileBuilder().SetLib("gone.usflib"))); },
         {"Failed to open file\nset/gone.usflib"}},
        {"library that is not a USF",
         [](MemoryFileSystem& f) {
             f.Add("set/main.miniusf", Built(UsfFileBuilder().SetLib("lib.usflib")));
             f.Add("set/lib.usflib", {'n', 'o', 'p', 'e'});
         },
         {"Not a USF file\nset/lib.usflib"}},
        {"file naming itself",
         [](MemoryFileSystem& f) { f.Add("set/main.miniusf", Built(UsfFileBuilder().SetLib("main.miniusf"))); },
         {"The library chain returns to a file already in it\nset/main.miniusf"}},
        {"chain returning to its start by another spelling",
         [](MemoryFileSystem& f) {
             f.Add("set/main.miniusf", Built(UsfFileBuilder().SetLib("lib/a.usflib")));
             f.Add("set/lib/a.usflib", Built(UsfFileBuilder().SetLib("../main.miniusf")));
             // The same file under the spelling that the library's path produces. It names no
             // library, so a loader comparing only the spelling would find it, end the chain here
             // and succeed.
             f.Add("set/lib/../main.miniusf", Built(UsfFileBuilder()));
         },
         {"The library chain returns to a file already in it\nset/lib/../main.miniusf"}},
        {"chain of 17 files", chainOf(17), {"The library chain is longer than 16 files\nset/l16.usflib"}},
    };
}

// Each case gets its own file system, so no file from an earlier case can satisfy a later one. The
// whole message list is compared, so an extra, missing or reordered message fails too.
TEST_F(LoaderTest, RefusalsShowTheirMessageAndCloseEveryFile) {
    for (const Refusal& refusal : Refusals()) {
        MemoryFileSystem chain;
        refusal.files(chain);
        player.fileSystem = &chain;
        Messages().clear();
        strcpy(player.path, "set/main.miniusf");
        EXPECT_EQ(LoadUsfFiles(player, result), -1) << refusal.name;
        EXPECT_EQ(chain.OpenCount(), 0) << refusal.name;
        std::vector<std::string> expected = refusal.messages;
        // The closing message names the main file even when a library caused the failure.
        expected.push_back("Error loading USF\nFilename: 'set/main.miniusf'");
        EXPECT_EQ(Messages(), expected) << refusal.name;
    }
}

// Sixteen is the longest chain allowed. File i writes i + 1 at state offset i, so a file that was
// skipped shows as a zero at its own place.
TEST_F(LoaderTest, ChainOfSixteenFilesLoads) {
    for (int i = 0; i < 16; ++i) {
        UsfFileBuilder file;
        file.AddStateChunk(uint32_t(i), {uint8_t(i + 1)});
        if (i + 1 < 16) file.SetLib("l" + std::to_string(i + 1) + ".usflib");
        files.Add(i == 0 ? "set/main.miniusf" : "set/l" + std::to_string(i) + ".usflib", file.Build());
    }
    ASSERT_EQ(Load(), 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(player.stateBuffer[i], i + 1);
}

TEST_F(LoaderTest, Foobar2000PathsMustNameAFileOrAnArchiveMember) {
    HostKind = HostFoobar2000;
    Add("file://set/main.miniusf", UsfFileBuilder().SetLib("lib.usflib"));
    Add("file://set/lib.usflib", UsfFileBuilder().SetTag("length", "7"));
    ASSERT_EQ(Load("file://set/main.miniusf"), 0);
    EXPECT_EQ(result.length.endTimeMs, 7000);

    Add("set/main.miniusf", UsfFileBuilder());
    Messages().clear();
    EXPECT_EQ(Load("set/main.miniusf"), -1);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages()[0], "USF is not a regular file?\nset/main.miniusf");

    const std::string member = "unpack://zip|12|file://a.zip|d/main.miniusf";
    Add(member, UsfFileBuilder().SetLib("lib.usflib"));
    Add("unpack://zip|12|file://a.zip|d/lib.usflib", UsfFileBuilder().SetTag("length", "9"));
    ASSERT_EQ(Load(member), 0);
    EXPECT_EQ(player.inArchive, 1);
    // After the load hostPath names the last file of the chain, the library, not the file that was
    // asked for.
    EXPECT_EQ(player.hostPath, "unpack://zip|12|file://a.zip|d/lib.usflib");
    EXPECT_EQ(result.length.endTimeMs, 9000);
}

TEST_F(LoaderTest, LongLibraryPathIsRefused) {
    // With "set/" in front the library path has 262 characters.
    Add("set/main.miniusf", UsfFileBuilder().SetLib(std::string(258, 'x')));
    EXPECT_EQ(Load(), -1);
    ASSERT_FALSE(Messages().empty());
    // A search with rfind from position 0 can match only at the start, so the rest of the message
    // is left open.
    EXPECT_EQ(Messages()[0].rfind("Path is too long", 0), 0u) << Messages()[0];
}

// Adds the bytes up separately from the loader, as a reference for ReservedChecksum.
uint32_t ByteSum(const Bytes& bytes) {
    uint32_t sum = 0;
    for (uint8_t b : bytes) sum += b;
    return sum;
}

// Audio HLE is chosen only if the automatic setting is on, the table has version 1 and the section
// for this file name and checksum says useHLE=1. Every later case breaks one of these and expects
// 0. As the first case ends with 1, they also show that the choice is made anew for each load.
TEST_F(LoaderTest, PerSetTableChoosesAudioHle) {
    UsfFileBuilder main;
    main.AddCartridgeChunk(0, Bytes(5000, 0xFF)).AddStateChunk(0, {1, 2, 3});
    Add("set/main.miniusf", main);
    char own[16];
    snprintf(own, sizeof own, "%08x", ByteSum(main.ReservedArea()));
    // Checked first, since a wrong checksum would make the section name below match nothing.
    ASSERT_EQ(ReservedChecksum(*files.Open("set/main.miniusf"), uint32_t(main.ReservedArea().size())),
              ByteSum(main.ReservedArea()));

    TempFile ini;
    const std::string iniPath = ini.path();
    player.settingsFile = iniPath;
    struct {
        const char* name;
        int autoHle;
        std::string ini;
        int useHle;
    } cases[] = {
        {"chosen", 1, "[meta]\nHLEversion=1\n[main.miniusf_" + std::string(own) + "]\nuseHLE=1\n", 1},
        {"auto HLE off", 0, "[meta]\nHLEversion=1\n[main.miniusf_" + std::string(own) + "]\nuseHLE=1\n", 0},
        {"table of another version", 1, "[meta]\nHLEversion=2\n[main.miniusf_" + std::string(own) + "]\nuseHLE=1\n",
         0},
        {"set says no", 1, "[meta]\nHLEversion=1\n[main.miniusf_" + std::string(own) + "]\nuseHLE=0\n", 0},
        {"other checksum", 1, "[meta]\nHLEversion=1\n[main.miniusf_00000000]\nuseHLE=1\n", 0},
        {"no table", 1, "", 0},
    };
    for (const auto& c : cases) {
        // The temporary stream replaces the old contents and closes at the end of the statement,
        // so the load sees the finished table.
        std::ofstream(iniPath, std::ios::binary) << c.ini;
        player.settings.autoAudioHle = c.autoHle;
        ASSERT_EQ(Load(), 0) << c.name;
        EXPECT_EQ(player.useHle, c.useHle) << c.name;
    }
}

TEST_F(LoaderTest, PlainFilesResolveLibrariesBesideTheIncludingFile) {
    TempFile folder;
    const std::filesystem::path& dir = folder.dir();
    std::filesystem::create_directories(dir / "lib");
    ASSERT_TRUE(UsfFileBuilder().SetLib("lib/set.usflib").AddStateChunk(0, {'M'}).WriteFile((dir / "a.miniusf").string()));
    ASSERT_TRUE(UsfFileBuilder().AddStateChunk(0, {'L', 'L'}).SetTag("length", "4").WriteFile(
        (dir / "lib" / "set.usflib").string()));
    // Without a file system the loader opens real files; the fixture's in-memory one holds none of
    // these.
    player.fileSystem = nullptr;
    ASSERT_EQ(Load((dir / "a.miniusf").string()), 0);
    // Both files write state byte 0 and the main file wins; byte 1 comes from the library alone,
    // which proves it was found in "lib".
    EXPECT_EQ(player.stateBuffer[0], 'M');
    EXPECT_EQ(player.stateBuffer[1], 'L');
    EXPECT_EQ(result.length.endTimeMs, 4000);
}

}  // namespace
