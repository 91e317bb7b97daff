/*
 * Checks how a PSF header is read and how the tag block is located from it. ParsePsfHeader needs
 * only the first 16 bytes, while the layout functions also compare the section sizes with the real
 * file size. The layout cases run on bytes in memory and again on a file on disk, and both must
 * agree.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "TagFiles.h"
#include "usf/PsfFile.h"

namespace {

using namespace std::string_literals;

// Passes the size along with the bytes, because headers contain zeros that would end a C string
// early.
PsfStatus Layout(const std::string& bytes, PsfCheck check, PsfLayout& layout) {
    return ParsePsfLayout(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), check, layout);
}

TEST(PsfHeader, ChecksLettersAndVersion) {
    const struct {
        const char* why;
        std::string bytes;
        PsfCheck check;
        PsfStatus status;
    } cases[] = {
        {"USF", PsfHeaderBytes(0x21, 0, 0), PsfCheck::LettersAndVersion, PsfStatus::Ok},
        {"other PSF, letters only", PsfHeaderBytes(0x01, 0, 0), PsfCheck::Letters, PsfStatus::Ok},
        {"other PSF, version required", PsfHeaderBytes(0x01, 0, 0), PsfCheck::LettersAndVersion, PsfStatus::NotUsf},
        {"lower-case letters", "psf!"s + std::string(12, '\0'), PsfCheck::Letters, PsfStatus::NotPsf},
        {"fifteen bytes", PsfHeaderBytes(0x21, 0, 0).substr(0, 15), PsfCheck::Letters, PsfStatus::Truncated},
        {"empty", "", PsfCheck::Letters, PsfStatus::Truncated},
    };
    for (const auto& c : cases) {
        PsfHeader header;
        EXPECT_EQ(ParsePsfHeader(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.check, header),
                  c.status)
            << c.why;
    }
    PsfHeader header;
    // Every byte of the two sizes is different, so a wrong byte order or swapped fields would
    // show. The sizes reach far past these 16 bytes and the status is still Ok, as the header
    // parser does not check them against the data.
    std::string bytes = PsfHeaderBytes(0x21, 0x04030201, 0x0a0b0c0d);
    ASSERT_EQ(ParsePsfHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), PsfCheck::Letters, header),
              PsfStatus::Ok);
    EXPECT_EQ(header.reservedSize, 0x04030201u);
    EXPECT_EQ(header.programSize, 0x0a0b0c0du);
    EXPECT_EQ(header.programCrc, 0x12345678u);
    EXPECT_EQ(header.TagBlockOffset(), 16u + 0x04030201u + 0x0a0b0c0du);
}

// The marker counts only at 16 + R + P, the end of both sections. With R = 8 and P = 0 that is 24,
// and the text starts 5 bytes later at 29. A marker with nothing after it is still a tag block,
// with text size 0.
TEST(PsfHeader, TagBlockOnlyAtItsOffsetAndInsideTheFile) {
    const struct {
        const char* why;
        std::string bytes;
        bool sectionsInFile;
        bool hasTagBlock;
        uint64_t textOffset;
        uint64_t textSize;
    } cases[] = {
        {"tag block", PsfImage(0x21, 8, 0, "[TAG]title=x"), true, true, 29, 7},
        {"marker only", PsfImage(0x21, 8, 0, "[TAG]"), true, true, 29, 0},
        {"after a program section", PsfImage(0x21, 4, 3, "[TAG]a=b"), true, true, 28, 3},
        {"no tag block", PsfImage(0x21, 8, 0, ""), true, false, 0, 0},
        {"marker cut by the end of file", PsfImage(0x21, 8, 0, "[TAG"), true, false, 0, 0},
        {"marker case matters", PsfImage(0x21, 8, 0, "[tag]x=y"), true, false, 0, 0},
        {"marker elsewhere", PsfImage(0x21, 8, 0, " [TAG]x=y"), true, false, 0, 0},
        {"R beyond the end", PsfHeaderBytes(0x21, 0xffffffff, 0) + "[TAG]x=y", false, false, 0, 0},
        {"P beyond the end", PsfHeaderBytes(0x21, 0, 100) + "[TAG]x=y", false, false, 0, 0},
        // In 32 bits 16 + R + P would wrap to 16 and find this marker.
        {"R + P past 4 GB", PsfHeaderBytes(0x21, 0xfffffff8, 8) + "[TAG]x=y", false, false, 0, 0},
    };
    for (const auto& c : cases) {
        PsfLayout layout;
        // Sections that run past the end do not change the status; they only clear sectionsInFile
        // and leave no tag block.
        ASSERT_EQ(Layout(c.bytes, PsfCheck::LettersAndVersion, layout), PsfStatus::Ok) << c.why;
        EXPECT_EQ(layout.sectionsInFile, c.sectionsInFile) << c.why;
        EXPECT_EQ(layout.hasTagBlock, c.hasTagBlock) << c.why;
        EXPECT_EQ(layout.tagTextOffset, c.textOffset) << c.why;
        EXPECT_EQ(layout.tagTextSize, c.textSize) << c.why;

        // The file reader sees the same layout.
        TagFiles files;
        FILE* file = fopen(files.Write("f.usf", c.bytes).c_str(), "rb");
        ASSERT_NE(file, nullptr);
        PsfLayout fromFile;
        EXPECT_EQ(ReadPsfLayout(file, PsfCheck::LettersAndVersion, fromFile), PsfStatus::Ok) << c.why;
        // ReadPsfLayout leaves the file open, so the caller closes it.
        fclose(file);
        EXPECT_EQ(fromFile.fileSize, c.bytes.size()) << c.why;
        EXPECT_EQ(fromFile.hasTagBlock, c.hasTagBlock) << c.why;
        EXPECT_EQ(fromFile.tagTextOffset, c.textOffset) << c.why;
        EXPECT_EQ(fromFile.tagTextSize, c.textSize) << c.why;
    }
}

TEST(PsfHeader, ReservedSectionReportedOnlyWhenInside) {
    PsfLayout layout;
    // The 4 reserved bytes are all present but the 50 program bytes are not, so only the reserved
    // section counts as inside. Below, R = 5 is one byte more than the file holds.
    ASSERT_EQ(Layout(PsfHeaderBytes(0x21, 4, 50) + "abcd", PsfCheck::Letters, layout), PsfStatus::Ok);
    EXPECT_TRUE(layout.reservedInFile);
    EXPECT_FALSE(layout.sectionsInFile);
    ASSERT_EQ(Layout(PsfHeaderBytes(0x21, 5, 0) + "abcd", PsfCheck::Letters, layout), PsfStatus::Ok);
    EXPECT_FALSE(layout.reservedInFile);
}

}  // namespace
