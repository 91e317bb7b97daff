/*
 * Checks reading, line splitting and writing of INI files against exact bytes. ReadString wraps
 * the reader with checks of its own, and the write tests use it to prove that written values can
 * be found again. Tables hold the line rules and the edits; separate tests cover long lines,
 * remembered section positions, and writes that fail or must be refused. Those last ones change
 * limits, permissions and capabilities of the process, so they undo the change or make it in a
 * child process.
 */
#include "player/IniFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <linux/capability.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/player/settings/TempFile.h"

namespace {

std::string ReadString(const TempFile& file, const char* section, const char* key, int bufferSize = 256) {
    // The filler keeps a missing terminator or untouched buffer from passing as an empty text.
    std::string buffer(size_t(bufferSize), '#');
    int length = IniReadString(section, key, "<default>", &buffer[0], bufferSize, file.path());
    // The returned length counts the characters stored, without the NUL, even when the value was
    // cut to fit.
    EXPECT_EQ(size_t(length), std::string(buffer.c_str()).size());
    return buffer.c_str();
}

struct ScanCase {
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    const char* expected;
};

const ScanCase kScanCases[] = {
    {"plain key", "[S]\r\nfade type=2\r\n", "S", "fade type", "2"},
    {"line feeds only", "[S]\nfade type=2\n", "S", "fade type", "2"},
    {"leading space is part of the key", "[S]\r\n fade type=2\r\n", "S", "fade type", "<default>"},
    {"space before = is part of the key", "[S]\r\nfade type =2\r\n", "S", "fade type", "<default>"},
    {"space after = is part of the value", "[S]\r\nfade type= 2\r\n", "S", "fade type", " 2"},
    {"keys are case-sensitive", "[S]\r\nFade Type=2\r\n", "S", "fade type", "<default>"},
    {"sections are case-sensitive", "[s]\r\nk=v\r\n", "S", "k", "<default>"},
    {"comment and the spaces before it go", "[S]\r\ndefault length=200 // two hundred\r\n", "S",
     "default length", "200"},
    {"comment inside a value cuts it", "[S]\r\nk=http://x\r\n", "S", "k", "http:"},
    {"trailing spaces and CRs go", "[S]\r\nk=v  \r\r\n", "S", "k", "v"},
    {"trailing tab stays", "[S]\r\nk=v\t\r\n", "S", "k", "v\t"},
    {"value keeps later =", "[S]\r\nk=a=b\r\n", "S", "k", "a=b"},
    {"empty value", "[S]\r\nkey=\r\n", "S", "key", ""},
    {"one-character line is ignored", "[S]\r\n=\r\nk=v\r\n", "S", "", "<default>"},
    {"two-character line counts", "[S]\r\nk=\r\n", "S", "k", ""},
    {"header with a comment", "[S] // mine\r\nk=v\r\n", "S", "k", "v"},
    {"header with trailing text is no header", "[S]x\r\nk=v\r\n", "S", "k", "<default>"},
    {"key of another section", "[A]\r\nk=a\r\n[S]\r\nj=s\r\n", "S", "k", "<default>"},
    {"key before any section", "k=v\r\n[S]\r\n", "S", "k", "<default>"},
    {"first match wins", "[S]\r\nk=1\r\nk=2\r\n", "S", "k", "1"},
    {"second section of the same name is searched", "[S]\r\na=1\r\n[T]\r\nk=t\r\n[S]\r\nk=2\r\n", "S", "k", "2"},
    {"line without = is skipped", "[S]\r\njunk\r\nk=v\r\n", "S", "k", "v"},
    {"last line without a line feed is not read", "[S]\r\nk=v", "S", "k", "<default>"},
    {"commented-out key", "[S]\r\n//k=v\r\n", "S", "k", "<default>"},
    {"padding left by a shorter rewrite", "[S]\r\nk=v\r\n      ", "S", "k", "v"},
};

TEST(IniRead, FollowsTheLineRules) {
    for (const ScanCase& c : kScanCases) {
        TempFile file;
        file.Write(c.file);
        EXPECT_EQ(ReadString(file, c.section, c.key), c.expected) << c.name;
    }
}

TEST(IniRead, MissingFileGivesTheDefault) {
    TempFile file;
    // Without a Write there is no file behind the path, and both readers fall back to the caller's
    // default.
    EXPECT_EQ(ReadString(file, "S", "k"), "<default>");
    EXPECT_EQ(IniReadInt("S", "k", 77, file.path()), 77);
}

TEST(IniRead, ValueAndDefaultAreCutToTheBuffer) {
    TempFile file;
    file.Write("[S]\r\nk=abcdefgh\r\n");
    // Four bytes hold three characters and the NUL; the default on the next line is cut in the
    // same way.
    EXPECT_EQ(ReadString(file, "S", "k", 4), "abc");
    EXPECT_EQ(ReadString(file, "S", "missing", 4), "<de");
    // A one-byte buffer has room for the NUL only, so the length is 0 although the key exists.
    char one[1] = {'x'};
    EXPECT_EQ(IniReadString("S", "k", "d", one, 1, file.path()), 0);
    EXPECT_EQ(one[0], '\0');
}

TEST(IniRead, LinesLongerThanTheReadStepAreReadWhole) {
    TempFile file;
    std::string longValue(5000, 'x');
    // The long pad line comes first because skipped lines also have to be consumed whole; stopping
    // inside one would take its remainder for a new line.
    file.Write("[S]\r\npad=" + std::string(3000, 'p') + "\r\nk=" + longValue + "\r\n");
    EXPECT_EQ(ReadString(file, "S", "k", 6000), longValue);
}

TEST(IniRead, IntegersAreDecimal) {
    TempFile file;
    // Only a missing key gives the default of 99. An empty value reads as 0, "0x10" stops at the x
    // and gives 0, and "12abc" gives 12.
    file.Write("[S]\r\na=42\r\nb=-7\r\nc=0x10\r\nd=\r\ne=12abc\r\n");
    struct {
        const char* key;
        int expected;
    } cases[] = {{"a", 42}, {"b", -7}, {"c", 0}, {"d", 0}, {"e", 12}, {"missing", 99}};
    for (const auto& c : cases) EXPECT_EQ(IniReadInt("S", c.key, 99, file.path()), c.expected) << c.key;
}

// Reads of one section after another start at the header found last; the
// offset must never be trusted for another file or a changed one.
TEST(IniRead, RemembersNoSectionAcrossFilesOrEdits) {
    TempFile first, second;
    first.Write("[A]\r\nx=1\r\n" + std::string(200, '/') + "\r\n[S]\r\nk=first\r\n");
    // In the first file [S] starts at byte 212. In this one, byte 212 falls inside the long value
    // of x, so an offset carried over from the other file would miss the header.
    second.Write("[S]\r\nk=second\r\n[A]\r\nx=" + std::string(300, 'a') + "\r\n");
    EXPECT_EQ(ReadString(first, "S", "k"), "first");
    EXPECT_EQ(ReadString(second, "S", "k"), "second");
    EXPECT_EQ(ReadString(first, "S", "k"), "first");
    EXPECT_EQ(ReadString(first, "A", "x"), "1");
    // The same path now has [S] at byte 0 and no [A], so both remembered positions are stale.
    first.Write("[S]\r\nk=moved\r\n");
    EXPECT_EQ(ReadString(first, "A", "x"), "<default>");
    EXPECT_EQ(ReadString(first, "S", "k"), "moved");
}

TEST(LineReader, ReturnsLengthPlusOneAndDropsAnUnfinishedLastLine) {
    TempFile file;
    std::string longLine(2500, 'z');
    file.Write("ab\r\n\n" + longLine + "\nrest");
    // The smart pointer closes the file even when an ASSERT leaves the test early.
    std::unique_ptr<FILE, decltype(&fclose)> in(fopen(file.path(), "rb"), &fclose);
    ASSERT_TRUE(in);
    IniLineBuffer buffer;
    char* line = nullptr;
    struct {
        int length;
        std::string text;
        // The reader drops the line feed and keeps the CR: "ab\r" has three characters, so 4 is
        // returned, and the next line starts at byte 4. An empty line returns 1, which keeps it
        // apart from the -1 at the end.
        long offset;
    } expected[] = {{4, "ab\r", 0}, {1, "", 4}, {2501, longLine, 5}};
    for (const auto& e : expected) {
        ASSERT_EQ(fGetString2(in.get(), &line, buffer), e.length);
        EXPECT_EQ(std::string(line), e.text);
        EXPECT_EQ(buffer.lineOffset, e.offset);
    }
    EXPECT_EQ(fGetString2(in.get(), &line, buffer), -1);
    // A second call at the end has to give -1 again and not hand out the unfinished "rest".
    EXPECT_EQ(fGetString2(in.get(), &line, buffer), -1);
}

struct WriteCase {
    const char* name;
    // Null means that the file does not exist before the write.
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

// A changed line is rewritten whole with a CRLF, and other lines keep their own endings. If the
// file would shrink, spaces fill the end: replacing the 9 bytes of "k=1 // c\n" by the 5 of
// "k=2\r\n" leaves four. A new key goes after the last key line of the first section of that name,
// before blank lines and comments, even if a second section already has the key. A new section
// starts with a line break, which also finishes an unfinished last line.
const WriteCase kWriteCases[] = {
    {"new file", nullptr, "S", "k", "v", "\r\n[S]\r\nk=v\r\n"},
    {"same length in place", "[S]\r\nk=1\r\nj=2\r\n", "S", "k", "9", "[S]\r\nk=9\r\nj=2\r\n"},
    {"longer value moves the rest down", "[S]\r\nk=1\r\nj=2\r\n", "S", "k", "12345",
     "[S]\r\nk=12345\r\nj=2\r\n"},
    {"shorter value moves the rest up and pads the end", "[S]\r\nk=12345\r\nj=2\r\n", "S", "k", "1",
     "[S]\r\nk=1\r\nj=2\r\n    "},
    {"old line's comment and ending are replaced", "[S]\nk=1 // c\nj=2\n", "S", "k", "2",
     "[S]\nk=2\r\nj=2\n    "},
    {"new key after the section's last key line", "[S]\r\na=1\r\n\r\n//note\r\n[T]\r\nb=2\r\n", "S", "k", "v",
     "[S]\r\na=1\r\nk=v\r\n\r\n//note\r\n[T]\r\nb=2\r\n"},
    {"new key right after a bare header", "[S]\r\n[T]\r\nb=2\r\n", "S", "k", "v",
     "[S]\r\nk=v\r\n[T]\r\nb=2\r\n"},
    {"new key into the first of two sections", "[S]\r\na=1\r\n[S]\r\nb=2\r\n", "S", "k", "v",
     "[S]\r\na=1\r\nk=v\r\n[S]\r\nb=2\r\n"},
    {"key only in a second section of the name goes into the first", "[S]\r\na=1\r\n[S]\r\nk=2\r\n", "S", "k",
     "3", "[S]\r\na=1\r\nk=3\r\n[S]\r\nk=2\r\n"},
    {"new section at the end", "[T]\r\nb=2\r\n", "S", "k", "v", "[T]\r\nb=2\r\n\r\n[S]\r\nk=v\r\n"},
    {"new section after an unfinished last line", "[T]\r\nb=2", "S", "k", "v", "[T]\r\nb=2\r\n[S]\r\nk=v\r\n"},
    {"key of the same name in another section is left", "[T]\r\nk=t\r\n[S]\r\nk=s\r\n", "S", "k", "new",
     "[T]\r\nk=t\r\n[S]\r\nk=new\r\n"},
};

TEST(IniWrite, EditsOnlyTheKeyLine) {
    for (const WriteCase& c : kWriteCases) {
        TempFile file;
        if (c.before) file.Write(c.before);
        EXPECT_TRUE(IniWriteString(c.section, c.key, c.value, file.path())) << c.name;
        EXPECT_EQ(file.Read(), c.after) << c.name;
        // Reading back proves that the edit landed where the reader looks first, and that the
        // padding does no harm.
        EXPECT_EQ(ReadString(file, c.section, c.key), c.value) << c.name;
    }
}

TEST(IniWrite, ShorterValueKeepsTheFileSize) {
    TempFile file;
    std::string before = "[Sondrel]\r\ndefault length=180000\r\nfade type=0\r\n";
    file.Write(before);
    ASSERT_TRUE(IniWriteString("Sondrel", "default length", "5", file.path()));
    std::string after = file.Read();
    EXPECT_EQ(after.size(), before.size());
    // "5" is five characters shorter than "180000", so the later line moves up and five spaces
    // fill the end.
    EXPECT_EQ(after, "[Sondrel]\r\ndefault length=5\r\nfade type=0\r\n     ");
    EXPECT_EQ(ReadString(file, "Sondrel", "fade type"), "0");
}

TEST(IniWrite, ManyKeysReadBackAsWritten) {
    TempFile file;
    file.Write("; hand-written\n[other]\nx=1\n");
    // The table below keeps a pointer into this string, so it has to live until the last
    // comparison.
    const std::string longValue(3000, 'q');
    const char* values[] = {"Yes", "No", "%game% - %title%", "1.000000", "", "a b  c", longValue.c_str()};
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 7; ++i) {
            std::string key = "key " + std::to_string(i);
            // The round shifts the values by one, so the same key differs between the sections:
            // "key 0" is Yes in T and No in S. Mixing up the sections would show.
            ASSERT_TRUE(IniWriteString(round ? "S" : "T", key.c_str(), values[(i + round) % 7], file.path()));
        }
    }
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 7; ++i) {
            std::string key = "key " + std::to_string(i);
            // The buffer has to exceed the 3000 characters of the longest value, or that value
            // would come back cut.
            EXPECT_EQ(ReadString(file, round ? "S" : "T", key.c_str(), 4000), values[(i + round) % 7]) << key;
        }
    EXPECT_EQ(ReadString(file, "other", "x"), "1");
    // The lines that were there before have to remain, unchanged, at the start of the file.
    EXPECT_EQ(file.Read().rfind("; hand-written\n[other]\nx=1\n", 0), 0u);
}

TEST(IniWrite, FailedWriteLeavesTheFileAsItWas) {
    TempFile file;
    const std::string before = "[S]\r\nk=1\r\n";
    file.Write(before);
    // A file size limit makes the new version's writes fail part way.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; while it is ignored, a write past the limit just
    // returns an error.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The new version needs 109 bytes, so it fails part way. Only the soft limit is lowered, which
    // lets the process raise it again.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = IniWriteString("S", "k", std::string(100, '2').c_str(), file.path());
    // The limit covers every file the process writes, so it is lifted before any result is checked
    // or reported.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(file.Read(), before);
    // One entry in the folder means that only the settings file itself is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.dir()), {}), 1) << "temp file left";

    TempFile absent;
    std::string inMissingFolder = (absent.dir() / "no" / "such.ini").string();
    // A missing folder is a failure and must not be created on the way.
    EXPECT_FALSE(IniWriteString("S", "k", "2", inMissingFolder.c_str()));
    EXPECT_FALSE(std::filesystem::exists(inMissingFolder));
}

// A settings file the process may not both read and write (no capability
// that overrides file permissions, even when run as root) is left as it is:
// one it cannot read would lose every line the scan did not see, and one it
// may not write was made so on purpose.
TEST(IniWrite, FileWithoutReadAndWritePermissionIsLeftAlone) {
    const std::string before = "[Sondrel]\r\nfade type=2\r\nmine=keep\r\n";
    const struct {
        const char* why;
        mode_t mode;
        const char* probeMode;   // an open that the mode must refuse
    } cases[] = {
        {"write only", 0200, "rb"},
        {"read only", 0400, "ab"},
    };
    for (const auto& c : cases) {
        TempFile file;
        file.Write(before);
        ASSERT_EQ(chmod(file.path(), c.mode), 0);
        // Dropped capabilities cannot be regained, so only a child gives them up. Its exit code
        // carries the verdict: 0 for a refused write, 1 for a write that reported success, 2 if
        // the capabilities stayed, 3 if the mode did not block the probe.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
            // Version 3 of the interface spreads each capability set over two 32-bit halves, hence
            // two entries; all zero means no capabilities at all.
            __user_cap_data_struct none[2] = {};
            if (syscall(SYS_capset, &header, none) != 0) _exit(2);
            // Appending does not empty the file, so even a probe that wrongly succeeds leaves the
            // contents as they are.
            if (FILE* probe = fopen(file.path(), c.probeMode)) {
                fclose(probe);
                _exit(3);
            }
            // _exit skips destructors and exit handlers, so the child neither runs the parent's
            // TempFile cleanup nor flushes copied output a second time.
            _exit(IniWriteString("Sondrel", "fade type", "3", file.path()) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 2) << "capabilities could not be dropped";
        ASSERT_NE(WEXITSTATUS(status), 3) << c.why << ": the mode does not refuse that access";
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.why << ": the write reported success";
        EXPECT_EQ(file.Read(), before) << c.why;
        struct stat info;
        ASSERT_EQ(stat(file.path(), &info), 0);
        // The mask drops the file type bits and leaves the permission bits to compare.
        EXPECT_EQ(info.st_mode & 07777, c.mode) << c.why;
    }
}

// A settings file reached through a link (as dotfile managers set them up)
// is edited where the link points, and keeps its permissions.
TEST(IniWrite, KeepsPermissionsAndFollowsLinks) {
    TempFile file;
    file.Write("[Sondrel]\r\nfade type=2\r\n");
    ASSERT_EQ(chmod(file.path(), 0600), 0);
    std::string link = (file.dir() / "link.ini").string();
    std::filesystem::create_symlink(file.path(), link);

    ASSERT_TRUE(IniWriteString("Sondrel", "fade type", "3", link.c_str()));
    // Replacing the link itself by a new file would also read back correctly through the link, so
    // the link and its target are checked separately.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(file.Read(), "[Sondrel]\r\nfade type=3\r\n");
    struct stat info;
    ASSERT_EQ(stat(file.path(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // The folder should hold two entries, the settings file and the link.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.dir()), {}), 2) << "temp file left";
}

}  // namespace
