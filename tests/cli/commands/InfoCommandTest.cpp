/*
 * Runs the built program's info command on small USF files and checks its exit status, text and
 * JSON output. Each test has its own SondrelRun, whose scratch directory holds the tracks and any
 * settings file, so the settings of the user's account cannot change a result. Files tagged with
 * kTags have a length of 3:05 and a fade of 10, from which the expected times follow unless
 * settings override them. Output is compared whole where the layout matters and searched for a
 * fragment elsewhere.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "SondrelRun.h"

namespace {

using namespace std::string_literals;

// The two comment lines are one tag with a two-line value. The times add up to 185000 + 10000 =
// 195000 ms.
const char kTags[] =
    "title=Song\ngame=Game\nartist=Composer\nyear=1998\ngenre=Game music\ntrack=2\ncopyright=Maker\n"
    "usfby=Ripper\ntagger=Tagger\ncomment=first\ncomment=second\nvolume=1.5\n_lib=set.usflib\nlength=3:05\nfade=10\n";

TEST(InfoCommand, ShowsEveryTagTitleAndLength) {
    SondrelRun run;
    std::string path = WriteTaggedUsf(run, "song.miniusf", kTags);
    SondrelRun::Result result = run.Run({"info", path});
    EXPECT_EQ(result.status, 0) << result.err;
    // Comparing the whole text fixes the order of the rows, the column widths and the second
    // comment line without a label. The title row joins the game and title tags, and _lib is shown
    // without its underscore.
    EXPECT_EQ(result.out, path + "\n"
                                 "  title:     Game - Song\n"
                                 "  game:      Game\n"
                                 "  artist:    Composer\n"
                                 "  year:      1998\n"
                                 "  genre:     Game music\n"
                                 "  track:     2\n"
                                 "  copyright: Maker\n"
                                 "  usfby:     Ripper\n"
                                 "  tagger:    Tagger\n"
                                 "  comment:   first\n"
                                 "             second\n"
                                 "  volume:    1.5\n"
                                 "  lib:       set.usflib\n"
                                 "  length:    185000 ms (3:05.000)\n"
                                 "  fade:      10000 ms (0:10.000)\n"
                                 "  total:     195000 ms (3:15.000)\n");
    EXPECT_EQ(result.err, "");
}

TEST(InfoCommand, JsonHasOneObjectPerFileWithNullForAbsentTags) {
    SondrelRun run;
    std::string tagged = WriteTaggedUsf(run, "a.usf", kTags);
    // The C++ escapes put plain quotes and one backslash into the tag, which the JSON must escape
    // again. With no title or fade tag, the expected title is the path and the fade is 0, not
    // null; 1:00.5 gives 60500 ms.
    std::string sparse = WriteTaggedUsf(run, "b.usf", "game=Only \"quoted\" \\ game\nlength=1:00.5\n");
    SondrelRun::Result result = run.Run({"info", "--json", tagged, sparse});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "{\"path\":\"" + tagged +
                  "\",\"title\":\"Game - Song\",\"game\":\"Game\",\"artist\":\"Composer\",\"year\":\"1998\","
                  "\"genre\":\"Game music\",\"track\":\"2\",\"copyright\":\"Maker\",\"usfby\":\"Ripper\","
                  "\"tagger\":\"Tagger\",\"comment\":\"first\\nsecond\",\"volume\":\"1.5\",\"lib\":\"set.usflib\","
                  "\"length_ms\":185000,\"fade_ms\":10000,\"total_ms\":195000}\n"
                  "{\"path\":\"" + sparse + "\",\"title\":\"" + sparse +
                  "\",\"game\":\"Only \\\"quoted\\\" \\\\ game\",\"artist\":null,\"year\":null,\"genre\":null,"
                  "\"track\":null,\"copyright\":null,\"usfby\":null,\"tagger\":null,\"comment\":null,"
                  "\"volume\":null,\"lib\":null,\"length_ms\":60500,\"fade_ms\":0,\"total_ms\":60500}\n");
}

TEST(InfoCommand, FileWithoutTagBlockIsTitledByItsName) {
    SondrelRun run;
    Bytes usf = UntaggedUsf();
    std::string path = run.WriteFile("03 Untagged.usf", std::string(usf.begin(), usf.end()));
    SondrelRun::Result result = run.Run({"info", "--json", path});
    EXPECT_EQ(result.status, 0) << result.err;
    // The fragment runs on into the game field, so the title must end before .usf and the absent
    // game must be null.
    EXPECT_NE(result.out.find("\"title\":\"03 Untagged\",\"game\":null"), std::string::npos) << result.out;
    // No length tag: the default length and fade of the built-in settings.
    EXPECT_NE(result.out.find("\"length_ms\":180000,\"fade_ms\":10000,\"total_ms\":190000}"), std::string::npos)
        << result.out;
}

TEST(InfoCommand, LengthsAndTitleFollowTheSettings) {
    // Ignoring the tags leaves a length of 0, which the default then replaces if that setting is
    // on: 20 s and a 2 s fade make 22000 ms in total. Always using the given length overrides tags
    // that are present, here 185000 ms by 100000. In the last case the tagged length is above 0,
    // so the default stays out.
    const struct {
        const char* why;
        std::string settings;
        std::string expected;   // the end of the JSON object
    } cases[] = {
        {"ignore track length", "ignore track length=Yes\r\nuse default track length=No\r\n",
         "\"length_ms\":0,\"fade_ms\":0,\"total_ms\":0}"},
        {"ignore and default: default wins",
         "ignore track length=Yes\r\nuse default track length=Yes\r\ndefault length=20\r\ndefault fade length=2\r\n",
         "\"length_ms\":20000,\"fade_ms\":2000,\"total_ms\":22000}"},
        {"always use given length", "always use given track length=Yes\r\ndefault length=100\r\ndefault fade length=5\r\n",
         "\"length_ms\":100000,\"fade_ms\":5000,\"total_ms\":105000}"},
        {"tags rule", "use default track length=Yes\r\n", "\"length_ms\":185000,\"fade_ms\":10000,\"total_ms\":195000}"},
    };
    for (const auto& c : cases) {
        SondrelRun run;
        std::string path = WriteTaggedUsf(run, "s.usf", kTags);
        std::string settings = run.WriteFile("s.ini", "[Sondrel]\r\n" + c.settings);
        SondrelRun::Result result = run.Run({"--settings", settings, "info", "--json", path});
        EXPECT_EQ(result.status, 0) << c.why << result.err;
        // The fragment ends in the closing brace, so the three times must also be the last fields.
        EXPECT_NE(result.out.find(c.expected), std::string::npos) << c.why << ": " << result.out;
    }
}

TEST(InfoCommand, ReadsTheSettingsFileInTheConfigurationDirectory) {
    SondrelRun run;
    // There is no title tag, so the expected "A / " shows both settings at work: the format puts
    // the artist first, and no file name fills the empty place after the slash.
    std::string path = WriteTaggedUsf(run, "s.usf", "game=G\nartist=A\n");
    // WriteFile creates no directories; without this one the settings file could not be opened for
    // writing.
    std::filesystem::create_directories(run.Path("config/sondrel"));
    run.WriteFile("config/sondrel/sondrel.ini", "[Sondrel]\r\ntitle format=%artist% / %title%\r\n"
                                                "title defaults to file name=No\r\n");
    SondrelRun::Result result = run.Run({"info", "--json", path});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\"title\":\"A / \""), std::string::npos) << result.out;

    // --settings names another file.
    std::string other = run.WriteFile("other.ini", "[Sondrel]\r\ntitle format=[%game%]\r\n");
    // The = form after the command works as well as the separate word before it. [G] shows that
    // the file named here replaces the one in the configuration directory.
    result = run.Run({"info", "--json", "--settings=" + other, path});
    EXPECT_NE(result.out.find("\"title\":\"[G]\""), std::string::npos) << result.out;
}

TEST(InfoCommand, NoSettingsFileIsCreatedByLooking) {
    SondrelRun run;
    std::string path = WriteTaggedUsf(run, "s.usf", kTags);
    // With the directory in place, the absence of the file cannot be put down to having nowhere to
    // write it.
    std::filesystem::create_directories(run.Path("config/sondrel"));
    EXPECT_EQ(run.Run({"info", path}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(run.DefaultSettingsPath()));
}

TEST(InfoCommand, BadFilesFailWithAMessageAndTheOthersAreShown) {
    SondrelRun run;
    std::string good = WriteTaggedUsf(run, "good.usf", kTags);
    Bytes other = UntaggedUsf();
    // Byte 3 of a PSF header is the version, 0x21 ('!') for a USF; 1 marks another kind of PSF.
    other[3] = 0x01;
    // A PSF header has 16 bytes; the short file stops after five. In the last case the reserved
    // size reads 0xfffffff0, low byte first, and adding the 16 header bytes wraps to 0 in 32 bits,
    // so a check done in that width could miss it. The s suffix keeps the zero bytes in the
    // string.
    const struct {
        const char* why;
        std::string path;
        std::string message;
    } cases[] = {
        {"missing", run.Path("missing.usf"), "Failed to open file"},
        {"not a PSF", run.WriteFile("text.usf", "just text, not a PSF at all"), "Not a USF file"},
        {"other PSF version", run.WriteFile("psf1.usf", std::string(other.begin(), other.end())), "Not a USF file"},
        {"truncated header", run.WriteFile("short.usf", "PSF!\x10"), "Not a USF file"},
        {"R past the end",
         run.WriteFile("past.usf", "PSF!\xf0\xff\xff\xff\0\0\0\0\0\0\0\0[TAG]title=x"s),
         "beyond the end of the file"},
    };
    for (const auto& c : cases) {
        // The bad file comes first, so the good one is shown only if the command goes on after a
        // failure.
        SondrelRun::Result result = run.Run({"info", c.path, good});
        EXPECT_EQ(result.status, 1) << c.why;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.why << ": " << result.err;
        // rfind from position 0 tests the start of the text: the bad file must leave nothing on
        // standard output.
        EXPECT_EQ(result.out.rfind(good + "\n", 0), 0u) << c.why << ": the good file is still shown";
    }
}

TEST(InfoCommand, AwkwardBytesComeOutAsValidJson) {
    SondrelRun run;
    // 0xe9 alone is no valid UTF-8 and is taken as Latin-1, while the three bytes of the euro sign
    // are kept. The tab and the 0x01 must come out escaped, and the line with a zero byte in its
    // name must not pass for the game tag.
    std::string path = WriteTaggedUsf(run, "odd.usf", "title=Caf\xe9 \xe2\x82\xac\tend\x01x\nga\0me=x\ngame=G\n"s);
    SondrelRun::Result result = run.Run({"info", "--json", path});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\"title\":\"G - Caf\xc3\xa9 \xe2\x82\xac\\tend\\u0001x\",\"game\":\"G\""),
              std::string::npos)
        << result.out;
}

}  // namespace
