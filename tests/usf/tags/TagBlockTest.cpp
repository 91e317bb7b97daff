/*
 * Runs ReadTagBlock and WriteTagBlock on PSF images built in memory and saved to a scratch
 * directory. The tables pair the same bytes with the Winamp and foobar2000 hosts, because the two
 * accept different files. Read cases compare status, text and the presence flag, while write cases
 * compare the whole file afterwards, so a refused or failed write must leave the bytes as they
 * were. A TagFiles object made for each case or test keeps leftovers of one from reaching the
 * next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "TagFiles.h"
#include "usf/TagBlock.h"

namespace {

using namespace std::string_literals;

const std::string kUsfWithTags = PsfImage(0x21, 300, 0, "[TAG]title=Song\ngame=Game\n");
const std::string kUsfWithoutTags = PsfImage(0x21, 300, 0, "");
const std::string kOtherPsfWithTags = PsfImage(0x02, 300, 0, "[TAG]title=Song\n");
const std::string kUsfWithJunk = PsfImage(0x21, 300, 0, "JUNK after the sections");
// The header is 16 bytes, and 16 + 0xfffffff0 is exactly 2^32. A sum held in 32 bits would wrap to
// 0 and seem to lie inside the file, so this image needs a wider sum or a check against the
// remaining size.
const std::string kReservedPastEnd = PsfHeaderBytes(0x21, 0xfffffff0, 0) + "[TAG]title=x";

// Winamp takes any PSF version but reports a missing marker as NoTagBlock. foobar2000 takes only
// version 0x21 but reads a missing block as Ok with empty text, so `present` is what tells it
// apart from a bare "[TAG]".
TEST(TagBlockRead, EachHostChecksWhatItChecks) {
    const struct {
        const char* why;
        std::string bytes;
        TagHost host;
        TagStatus status;
        std::string text;
        bool present;
    } cases[] = {
        {"USF, Winamp", kUsfWithTags, TagHost::Winamp, TagStatus::Ok, "title=Song\ngame=Game\n", true},
        {"USF, foobar2000", kUsfWithTags, TagHost::Foobar2000, TagStatus::Ok, "title=Song\ngame=Game\n", true},
        {"other PSF, Winamp", kOtherPsfWithTags, TagHost::Winamp, TagStatus::Ok, "title=Song\n", true},
        {"other PSF, foobar2000", kOtherPsfWithTags, TagHost::Foobar2000, TagStatus::NotUsf, "", false},
        {"no tag block, Winamp", kUsfWithoutTags, TagHost::Winamp, TagStatus::NoTagBlock, "", false},
        {"no tag block, foobar2000", kUsfWithoutTags, TagHost::Foobar2000, TagStatus::Ok, "", false},
        {"empty tag block, foobar2000", kUsfWithoutTags + "[TAG]", TagHost::Foobar2000, TagStatus::Ok, "", true},
        {"junk instead of a marker", kUsfWithJunk, TagHost::Winamp, TagStatus::NoTagBlock, "", false},
        {"R past the end", kReservedPastEnd, TagHost::Winamp, TagStatus::OutsideFile, "", false},
        {"R past the end, foobar2000", kReservedPastEnd, TagHost::Foobar2000, TagStatus::OutsideFile, "", false},
        {"truncated header", kUsfWithTags.substr(0, 10), TagHost::Winamp, TagStatus::NotPsf, "", false},
        {"not a PSF", "RIFF"s + std::string(40, 'x'), TagHost::Winamp, TagStatus::NotPsf, "", false},
        {"NUL bytes in the text", PsfImage(0x21, 4, 0, "[TAG]a=1\0b=2\n\0"s), TagHost::Winamp, TagStatus::Ok,
         "a=1\0b=2\n\0"s, true},
    };
    for (const auto& c : cases) {
        TagFiles files;
        std::string path = files.Write("t.usf", c.bytes);
        // Stale content shows whether a failed read clears the output string.
        std::string text = "stale";
        TagBlockInfo info;
        EXPECT_EQ(ReadTagBlock(path.c_str(), c.host, text, kTagTextMax, &info), c.status) << c.why;
        EXPECT_EQ(text, c.text) << c.why;
        EXPECT_EQ(info.present, c.present) << c.why;

        std::vector<char> buffer(kTagBufferSize, '#');
        // The two-argument overload takes no host and is held to the Winamp results: 0 for Ok, -1
        // for each other status.
        int expected = c.host == TagHost::Winamp && c.status == TagStatus::Ok ? 0 : -1;
        if (c.host == TagHost::Winamp) {
            EXPECT_EQ(ReadTagBlock(path.c_str(), buffer.data()), expected) << c.why;
            std::string spaced = c.text;
            // A NUL would end the C string early, so the buffer form must give a space in its
            // place: "a=1\0b=2" arrives as "a=1 b=2". The string form keeps the NUL.
            std::replace(spaced.begin(), spaced.end(), '\0', ' ');
            EXPECT_EQ(std::string(buffer.data(), c.text.size()), spaced) << c.why;
            EXPECT_EQ(buffer[c.text.size()], '\0') << c.why;
        }
    }
    std::string text;
    EXPECT_EQ(ReadTagBlock("/nonexistent/x.usf", TagHost::Winamp, text), TagStatus::OpenFailed);
}

TEST(TagBlockRead, LongTextIsCutToTheLimitButItsSizeIsKnown) {
    TagFiles files;
    std::string big = "comment=" + std::string(10 * 1024 * 1024, 'x') + "\ntitle=end\n";
    std::string path = files.Write("big.usf", PsfImage(0x21, 16, 0, "[TAG]" + big));

    std::vector<char> buffer(kTagBufferSize, '#');
    ASSERT_EQ(ReadTagBlock(path.c_str(), buffer.data()), 0);
    // The terminator must sit at index kTagTextMax, so kTagBufferSize has to be at least one byte
    // larger than kTagTextMax.
    EXPECT_EQ(strlen(buffer.data()), size_t(kTagTextMax));

    std::string text;
    TagBlockInfo info;
    ASSERT_EQ(ReadTagBlock(path.c_str(), TagHost::Winamp, text, kTagTextMax, &info), TagStatus::Ok);
    EXPECT_EQ(text.size(), size_t(kTagTextMax));
    EXPECT_TRUE(info.present);
    // The full size leaves out the five marker bytes and ignores the cut: 8 + 10485760 + 11 =
    // 10485779 here.
    EXPECT_EQ(info.fullSize, big.size());

    ASSERT_EQ(ReadTagBlock(path.c_str(), TagHost::Winamp, text, SIZE_MAX), TagStatus::Ok);
    EXPECT_EQ(text, big);
}

struct WriteCase {
    const char* why;
    std::string before;
    TagHost host;
    TagStatus status;
    std::string after;    // the whole file afterwards
};

// The block starts right after the sections, at 16 + 300 = 316 in these images. Winamp replaces
// whatever follows that offset, even junk, whereas foobar2000 writes only where a marker already
// stands and the version is 0x21.
TEST(TagBlockWrite, EachHostWritesWhereItMay) {
    const std::string text = "title=New\n";
    const std::string sections = kUsfWithoutTags;
    const WriteCase cases[] = {
        {"replace, Winamp", kUsfWithTags, TagHost::Winamp, TagStatus::Ok, sections + "[TAG]" + text},
        {"replace, foobar2000", kUsfWithTags, TagHost::Foobar2000, TagStatus::Ok, sections + "[TAG]" + text},
        {"new block, Winamp", kUsfWithoutTags, TagHost::Winamp, TagStatus::Ok, sections + "[TAG]" + text},
        {"no new block, foobar2000", kUsfWithoutTags, TagHost::Foobar2000, TagStatus::NoTagBlock, kUsfWithoutTags},
        {"junk overwritten, Winamp", kUsfWithJunk, TagHost::Winamp, TagStatus::Ok, sections + "[TAG]" + text},
        {"junk kept, foobar2000", kUsfWithJunk, TagHost::Foobar2000, TagStatus::NoTagBlock, kUsfWithJunk},
        {"other PSF, Winamp", kOtherPsfWithTags, TagHost::Winamp, TagStatus::Ok,
         PsfImage(0x02, 300, 0, "[TAG]" + text)},
        {"other PSF, foobar2000", kOtherPsfWithTags, TagHost::Foobar2000, TagStatus::NotUsf, kOtherPsfWithTags},
        {"R past the end", kReservedPastEnd, TagHost::Winamp, TagStatus::OutsideFile, kReservedPastEnd},
        {"truncated header", kUsfWithTags.substr(0, 12), TagHost::Winamp, TagStatus::NotPsf, kUsfWithTags.substr(0, 12)},
    };
    for (const WriteCase& c : cases) {
        TagFiles files;
        std::string path = files.Write("t.usf", c.before);
        EXPECT_EQ(WriteTagBlock(path.c_str(), c.host, text), c.status) << c.why;
        EXPECT_EQ(TagFiles::Read(path), c.after) << c.why;
        // The directory must hold just the one tag file, whether the write succeeded or was
        // refused.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(files.Path("")), {}), 1) << c.why << ": temp file left";
    }
    EXPECT_EQ(WriteTagBlock("/nonexistent/x.usf", TagHost::Winamp, text), TagStatus::OpenFailed);
}

TEST(TagBlockWrite, TextIsWrittenWholeAndReadBackWhole) {
    TagFiles files;
    std::string path = files.Write("t.usf", kUsfWithTags);
    // The rounds share one file, so the text both grows and shrinks, and a remnant of the
    // 200000-byte text would show in the last round. The empty text must leave its marker behind,
    // or foobar2000 would refuse the next write.
    const std::string texts[] = {"", "a=1\0b=2\n"s, std::string(200000, 'z'), "crlf=kept\r\n"};
    for (const std::string& text : texts) {
        ASSERT_EQ(WriteTagBlock(path.c_str(), TagHost::Foobar2000, text), TagStatus::Ok);
        std::string back;
        ASSERT_EQ(ReadTagBlock(path.c_str(), TagHost::Foobar2000, back, SIZE_MAX), TagStatus::Ok);
        EXPECT_EQ(back, text);
    }
    EXPECT_EQ(WriteTagBlock(path.c_str(), "w=1"), 0);
    EXPECT_EQ(TagFiles::Read(path), kUsfWithoutTags + "[TAG]w=1");
}

// A writer that renamed a new file over the given path would turn the link into a plain file and
// could lose the mode. The test therefore writes through the link and then checks the link, the
// target's bytes and its permission bits.
TEST(TagBlockWrite, KeepsPermissionsAndFollowsLinks) {
    TagFiles files;
    std::string path = files.Write("t.usf", kUsfWithTags);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    std::string link = files.Path("link.usf");
    std::filesystem::create_symlink(path, link);

    ASSERT_EQ(WriteTagBlock(link.c_str(), TagHost::Winamp, "x=1\n"), TagStatus::Ok);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(TagFiles::Read(path), kUsfWithoutTags + "[TAG]x=1\n");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(TagBlockWrite, FailedWriteLeavesTheFileAsItWas) {
    TagFiles files;
    std::string path = files.Write("t.usf", kUsfWithTags);
    // A file size limit makes the new version's writes fail part way.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write call returns an error that WriteTagBlock can report.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard limit
    // again.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    TagStatus status = WriteTagBlock(path.c_str(), TagHost::Winamp, std::string(100000, 'y'));
    // The limit covers the whole process, so it is lifted before the checks and any output they
    // write.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(status, TagStatus::WriteFailed);
    EXPECT_EQ(TagFiles::Read(path), kUsfWithTags);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(files.Path("")), {}), 1) << "temp file left";
}

}  // namespace
