/*
 * Checks the string functions that take host paths apart and put them together again, without
 * opening a file. Splitting and archive parsing come first, then LibraryPath, whose expected
 * results combine both with the host kind.
 */
#include <gtest/gtest.h>

#include "player/UsfPlayer.h"
#include "usf/UsfLoader.h"

namespace {

TEST(LoaderPaths, SplitKeepsTheDirectoryWithItsSeparator) {
    struct {
        const char* path;
        const char* directory;
        const char* name;
        const char* extension;
    } cases[] = {
        {"/music/set/01.miniusf", "/music/set/", "01", ".miniusf"},
        {"C:\\Music\\Set\\Intro.usf", "C:\\Music\\Set\\", "Intro", ".usf"},
        {"mixed/dir\\x.y.usflib", "mixed/dir\\", "x.y", ".usflib"},
        {"plain", "", "plain", ""},
        {"dir.d/noext", "dir.d/", "noext", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SplitPath split = SplitFilePath(c.path);
        EXPECT_EQ(split.directory, c.directory) << c.path;
        EXPECT_EQ(split.name, c.name) << c.path;
        EXPECT_EQ(split.extension, c.extension) << c.path;
    }
}

TEST(LoaderPaths, HleSectionIsNameExtensionAndChecksum) {
    EXPECT_EQ(HleSectionName("/a/b/Song 1.miniusf", 0x1234abcd), "Song 1.miniusf_1234abcd");
    // The checksum is padded to eight lower-case hex digits.
    EXPECT_EQ(HleSectionName("x.usf", 0xf), "x.usf_0000000f");
    EXPECT_EQ(HleSectionName("noext", 0), "noext_00000000");
}

TEST(LoaderPaths, ArchivePathsParseOnlyWhenWellFormed) {
    ArchivePath parsed;
    ASSERT_TRUE(ParseArchivePath("unpack://zip|17|file://C:\\set.zip|sub\\01.miniusf", parsed));
    EXPECT_EQ(parsed.type, "zip");
    EXPECT_EQ(parsed.archive, "file://C:\\set.zip");
    EXPECT_EQ(parsed.inner, "sub\\01.miniusf");
    EXPECT_EQ(FormatArchivePath(parsed), "unpack://zip|17|file://C:\\set.zip|sub\\01.miniusf");

    const char* malformed[] = {
        "file://C:\\a|b.usf",                       // no unpack prefix
        "unpack://zip",                             // no length
        "unpack://zip||x|y",                        // empty length
        "unpack://zip|2x|ab|y",                     // length not decimal
        "unpack://zip|5|ab|y",                      // length beyond the text
        "unpack://zip|1|ab|y",                      // no "|" after the archive
        "unpack://zip|2|ab",                        // no inner path
        "unpack://zip|99999999999999999999999|a|b", // length overflows
    };
    for (const char* path : malformed) EXPECT_FALSE(ParseArchivePath(path, parsed)) << path;
}

// The library name replaces everything after the last separator, and ".." is kept as written.
// Inside an archive only the inner path changes, but the type is taken anew from the archive's
// extension: "rar" with "set.ZIP" becomes "ZIP".
TEST(LoaderPaths, LibraryLiesBesideTheFileInTheHostForm) {
    struct {
        int host;
        const char* path;
        const char* lib;
        const char* expected;
    } cases[] = {
        {HostWinamp, "/m/set/01.miniusf", "set.usflib", "/m/set/set.usflib"},
        {HostWinamp, "01.miniusf", "set.usflib", "set.usflib"},
        {HostWinamp, "/m/set/01.miniusf", "../common/drv.usflib", "/m/set/../common/drv.usflib"},
        {HostFoobar2000, "file://C:\\m\\01.miniusf", "set.usflib", "file://C:\\m\\set.usflib"},
        {HostFoobar2000, "unpack://rar|17|file://C:\\set.ZIP|sub\\01.miniusf", "set.usflib",
         "unpack://ZIP|17|file://C:\\set.ZIP|sub\\set.usflib"},
        {HostFoobar2000, "unpack://zip|17|file://C:\\set.zip|01.miniusf", "set.usflib",
         "unpack://zip|17|file://C:\\set.zip|set.usflib"},
    };
    for (const auto& c : cases) EXPECT_EQ(LibraryPath(c.path, c.lib, c.host), c.expected) << c.path;
}

}  // namespace
