/*
 * Runs the tag command on USF files and compares the file's bytes afterwards, so that damage
 * outside the tag block shows as well as a wrong tag. Accepted edits must leave the sections
 * followed by [TAG] and the new text; refused ones must leave the bytes as they were. The last
 * test reads an edit back through the info command.
 */
#include <gtest/gtest.h>

#include <string>

#include "SondrelRun.h"
#include "usf/TagBlock.h"

namespace {

using namespace std::string_literals;

// Reads the block back with the library's reader, as a second check beside the byte comparison.
std::string TagText(const std::string& path) {
    std::string text;
    EXPECT_EQ(ReadTagBlock(path.c_str(), TagHost::Foobar2000, text, SIZE_MAX), TagStatus::Ok);
    return text;
}

// Everything before the tag block: header, reserved and program sections.
std::string Sections() {
    Bytes usf = UntaggedUsf();
    return std::string(usf.begin(), usf.end());
}

TEST(TagCommand, EditsInPlaceAndKeepsTheSectionsByteForByte) {
    // A replaced tag keeps its place, and an empty value removes the tag. The program receives a
    // backslash and an n as two characters and makes a line break of them, stored as two comment
    // lines; a doubled backslash stands for a single one, so the n after it stays a letter.
    // Assignments apply from left to right: game=G is added, then removed by game=. Only the first
    // = divides name from value.
    const struct {
        const char* why;
        std::string before;
        std::vector<std::string> assignments;
        std::string after;
    } cases[] = {
        {"replace", "title=Old\ngame=G\n", {"title=New"}, "title=New\ngame=G\n"},
        {"delete", "title=Old\ngame=G\n", {"title="}, "game=G\n"},
        {"multi-line value", "title=T\n", {"comment=one\\ntwo"}, "title=T\ncomment=one\ncomment=two\n"},
        {"literal backslash", "", {"comment=a\\\\nb"}, "comment=a\\nb\n"},
        {"several in order", "title=T\n", {"game=G", "title=U", "game="}, "title=U\n"},
        {"value with =", "", {"comment=a=b"}, "comment=a=b\n"},
        {"NUL bytes elsewhere survive", "x=1\0y\ntitle=T\n"s, {"title=U"}, "x=1\0y\ntitle=U\n"s},
        {"long text survives whole", "comment=" + std::string(200000, 'c') + "\ntitle=T\n", {"title=U"},
         "comment=" + std::string(200000, 'c') + "\ntitle=U\n"},
    };
    for (const auto& c : cases) {
        SondrelRun run;
        std::string path = WriteTaggedUsf(run, "t.usf", c.before);
        std::vector<std::string> arguments = {"tag", path};
        arguments.insert(arguments.end(), c.assignments.begin(), c.assignments.end());
        SondrelRun::Result result = run.Run(arguments);
        EXPECT_EQ(result.status, 0) << c.why << ": " << result.err;
        EXPECT_EQ(SondrelRun::ReadFile(path), Sections() + "[TAG]" + c.after) << c.why;
    }
}

TEST(TagCommand, GivesAnUntaggedFileATagBlock) {
    SondrelRun run;
    std::string path = run.WriteFile("u.usf", Sections());
    SondrelRun::Result result = run.Run({"tag", path, "title=First"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(SondrelRun::ReadFile(path), Sections() + "[TAG]title=First\n");
    EXPECT_EQ(TagText(path), "title=First\n");
}

TEST(TagCommand, RefusedEditsLeaveTheFileAlone) {
    SondrelRun run;
    Bytes other = UntaggedUsf();
    // A version byte of 1 in place of 0x21 turns the header into that of another kind of PSF.
    other[3] = 0x01;
    // In the first case a valid assignment precedes the bad one, so the unchanged file shows that
    // nothing is written before the whole list has been checked. Bad assignments end with status
    // 2, unusable files with status 1.
    const struct {
        const char* why;
        std::string bytes;
        std::vector<std::string> assignments;
        int status;
        std::string message;
    } cases[] = {
        {"assignment without =", Sections() + "[TAG]title=T\n", {"title=U", "oops"}, 2, "NAME=VALUE"},
        {"name with a space", Sections() + "[TAG]title=T\n", {"my title=U"}, 2, "NAME=VALUE"},
        {"empty name", Sections() + "[TAG]title=T\n", {"=U"}, 2, "NAME=VALUE"},
        {"not a USF", std::string(other.begin(), other.end()), {"title=U"}, 1, "Not a USF file"},
        {"R past the end", "PSF!\xf0\xff\xff\xff\0\0\0\0\0\0\0\0[TAG]title=x"s, {"title=U"}, 1,
         "beyond the end of the file"},
    };
    for (const auto& c : cases) {
        std::string path = run.WriteFile("r.usf", c.bytes);
        std::vector<std::string> arguments = {"tag", path};
        arguments.insert(arguments.end(), c.assignments.begin(), c.assignments.end());
        SondrelRun::Result result = run.Run(arguments);
        EXPECT_EQ(result.status, c.status) << c.why;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.why << ": " << result.err;
        EXPECT_EQ(SondrelRun::ReadFile(path), c.bytes) << c.why;
    }
    SondrelRun::Result result = run.Run({"tag", run.Path("missing.usf"), "title=U"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Failed to open file"), std::string::npos) << result.err;
}

TEST(TagCommand, EditedTagsShowInInfo) {
    SondrelRun run;
    std::string path = WriteTaggedUsf(run, "e.usf", "title=T\ngame=G\nlength=1:00\n");
    // The checks below mean nothing without the edit, hence ASSERT. The \n in the comment is
    // stored as a line break, which JSON then writes as \n again; 1:00 and a fade of 5 make 65000
    // ms.
    ASSERT_EQ(run.Run({"tag", path, "fade=5", "artist=Someone", "comment=a\\nb"}).status, 0);
    SondrelRun::Result result = run.Run({"info", "--json", path});
    EXPECT_NE(result.out.find("\"artist\":\"Someone\""), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\"comment\":\"a\\nb\""), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\"length_ms\":60000,\"fade_ms\":5000,\"total_ms\":65000"), std::string::npos)
        << result.out;
}

}  // namespace
