/*
 * Checks how a display title is made from a path, a format string and tag text. Names between
 * percent signs are looked up in the tags and the rest is copied. Null tag text bypasses the
 * format and gives the file name, which is a different case from tags that merely lack a variable.
 * The player form takes path, format and fallback setting from a UsfPlayer and cuts the result to
 * a buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/UsfPlayer.h"
#include "usf/Title.h"

namespace {

constexpr const char* kPath = "/music/Set/02 Song.miniusf";
constexpr const char* kTags = "game=Game\ntitle=Song\nartist=Composer\ncomment=one\ncomment=two\n";

// With defaults on, one missing or empty part replaces the entire title with the path, so
// "%title%!" loses its "!" too. With defaults off the part is just left out. "%%" is no escape: it
// is an empty name, so "100%% sure" becomes "100 sure".
TEST(Title, FillsTheFormatFromTags) {
    const struct {
        const char* why;
        const char* format;
        bool defaults;
        const char* tags;
        std::string title;
    } cases[] = {
        {"default format", "%game% - %title%", true, kTags, "Game - Song"},
        {"missing part, defaults on: the whole path", "%game% - %title%", true, "game=Game", kPath},
        {"missing part, defaults off: left out", "%game% - %title%", false, "game=Game", "Game - "},
        {"present but empty counts as missing", "%title%!", true, "title=\n", kPath},
        {"file stands for the path", "[%file%]", true, kTags, std::string("[") + kPath + "]"},
        {"file is case-sensitive", "%FILE%", false, kTags, ""},
        {"tag names are not", "%GAME%", true, kTags, "Game"},
        {"empty format", "", true, kTags, ""},
        {"unclosed name ends the scan", "abc %game", true, kTags, "abc "},
        {"empty name with defaults off", "100%% sure", false, kTags, "100 sure"},
        {"multi-line value kept whole", "%comment%", true, kTags, "one\ntwo"},
        {"no tag block: file name whatever the format", "%game% - %title%", true, nullptr, "02 Song"},
        {"no tag block, empty format", "", false, nullptr, "02 Song"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatTitle(kPath, c.format, c.defaults, c.tags), c.title) << c.why;
    }
}

// The limit of 254 characters applies to each part, not to the title, so "|G" still follows the
// cut value.
TEST(Title, EachPartIsCutLikeAValue) {
    std::string longTitle(300, 'x');
    std::string tags = "title=" + longTitle + "\ngame=G";
    EXPECT_EQ(FormatTitle(kPath, "%title%|%game%", true, tags.c_str()), std::string(254, 'x') + "|G");
}

// Sizes include the terminator: "Composer" needs 9. The file name used for null tags is cut in the
// same way, so size 4 leaves "02 ".
TEST(Title, PlayerFormUsesItsPathAndSettingsAndCutsToTheBuffer) {
    UsfPlayer player(kPath);
    strcpy(player.settings.titleFormat, "%artist%: %title%");
    player.settings.titleDefaultsToFileName = 0;
    const struct {
        int size;
        const char* tags;
        const char* title;
    } cases[] = {
        {64, kTags, "Composer: Song"},
        {9, kTags, "Composer"},
        {1, kTags, ""},
        {64, "title=T", ": T"},
        {64, nullptr, "02 Song"},
        {4, nullptr, "02 "},
    };
    for (const auto& c : cases) {
        std::vector<char> title(size_t(c.size) + 4, '#');
        FormatTitle(player, c.tags, title.data(), c.size);
        EXPECT_STREQ(title.data(), c.title) << c.size;
        EXPECT_EQ(title[size_t(c.size)], '#') << c.size << ": written past the buffer";
    }
    // Despite the setting's name, a missing part now yields the whole path, directory and
    // extension included.
    player.settings.titleDefaultsToFileName = 1;
    char title[64];
    FormatTitle(player, "title=T", title, sizeof title);
    EXPECT_STREQ(title, kPath);
}

// Both slash kinds separate directories, and only the last dot after the separator starts an
// extension. A dot at the very start of the name does not, so ".hidden" stays whole.
TEST(Title, FileNameDropsDirectoryAndExtension) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/a/b/c.usf", "c"},
        {"C:\\music\\y.miniusf", "y"},
        {"file://C:\\music\\e.f.usf", "e.f"},
        {"noext", "noext"},
        {"/dir.d/file", "file"},
        {".hidden", ".hidden"},
        {"/trailing/", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNameTitle(c.path), c.name) << c.path;
    }
}

}  // namespace
