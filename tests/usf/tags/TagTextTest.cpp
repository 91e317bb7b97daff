/*
 * Pins down how tag text is searched, read and edited, in both the std::string and the
 * fixed-buffer forms. A variable is a run of lines with the same name, which FindTagLine and
 * TagRunLength delimit, GetTag joins into one value and SetTag replaces or removes. Several tests
 * write with SetTag and read back with GetTag, so a change to the line rules has to be made on
 * both sides. Buffer tests surround the usable area with known bytes to catch writes beyond it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "usf/TagText.h"

namespace {

using namespace std::string_literals;

struct ValueCase {
    const char* why;
    std::string text;
    const char* name;
    int result;
    std::string value;
};

// Only the first run counts, and whitespace-only lines do not end it. A line feed goes between two
// lines only once the value has some text: "a", "", "b" gives "a\n\nb", but "", "b" gives just
// "b". The '@' and high-byte cases differ from their queries by 0x20 alone, so folding case by
// setting that bit would wrongly match them.
TEST(TagValue, ReadsTheFirstRunOfTheNamedVariable) {
    const ValueCase cases[] = {
        {"spaces around =", "Title = Intro", "title", 0, "Intro"},
        {"upper-case name", "TITLE=Intro", "title", 0, "Intro"},
        {"upper-case query", "title=Intro", "TITLE", 0, "Intro"},
        {"longer name is another variable", "titlex=foo\ntitle=bar", "title", 0, "bar"},
        {"only a longer name", "titlex=foo", "title", -1, ""},
        {"name without = on its line", "title\n=foo", "title", -1, ""},
        {"empty text", "", "title", -1, ""},
        {"leading and trailing whitespace", "  \t title=  spaced value \r\n", "title", 0, "spaced value"},
        {"= inside the value", "title=a=b", "title", 0, "a=b"},
        {"CR LF lines", "title=x\r\ngame=y\r\n", "game", 0, "y"},
        {"two lines", "comment=first\ncomment=  second  ", "comment", 0, "first\nsecond"},
        {"blank line inside a run", "comment=a\n\n  \ncomment=b", "comment", 0, "a\nb"},
        {"second run ignored", "comment=a\ngame=x\ncomment=b", "comment", 0, "a"},
        {"empty line of a run", "comment=a\ncomment=\ncomment=b", "comment", 0, "a\n\nb"},
        {"empty first line", "comment=\ncomment=b", "comment", 0, "b"},
        {"present but empty", "title=\ngame=g", "title", 0, ""},
        {"run line without = takes nothing from later lines", "comment=a\ncomment b\ngame=x", "comment", 0, "a\n"},
        {"only A-Z fold: @ is not `", "@a=1", "`a", -1, ""},
        {"only A-Z fold: high bytes", "\xe4rtist=1", "\xc4rtist", -1, ""},
        {"NUL bytes are whitespace", "game=x\0\n\0title=y"s, "title", 0, "y"},
        {"NUL inside a value", "title=a\0b\n"s, "title", 0, "a\0b"s},
    };
    for (const ValueCase& c : cases) {
        std::string value = "stale";
        EXPECT_EQ(GetTag(c.text, c.name, value), c.result) << c.why;
        EXPECT_EQ(value, c.value) << c.why;
    }
}

// A value that does not fit is cut and still returns 0, so the caller gets no sign of the loss.
// Size 5 leaves room for four characters, "abc\n", and size 1 for the terminator only.
TEST(TagValue, BufferHoldsOneByteLessThanItsSize) {
    const std::string text = "comment=abc\ncomment=def";
    const struct {
        int size;
        int result;
        const char* value;
    } cases[] = {
        {1, 0, ""},
        {4, 0, "abc"},
        {5, 0, "abc\n"},
        {6, 0, "abc\nd"},
        {8, 0, "abc\ndef"},
        {100, 0, "abc\ndef"},
    };
    for (const auto& c : cases) {
        std::vector<char> buffer(size_t(c.size) + 8, '#');
        EXPECT_EQ(GetTag(text, "comment", buffer.data(), c.size), c.result) << c.size;
        EXPECT_STREQ(buffer.data(), c.value) << c.size;
        for (size_t i = size_t(c.size); i < buffer.size(); i++) {
            ASSERT_EQ(buffer[i], '#') << "written past a buffer of " << c.size;
        }
    }
}

// With no room even for a terminator the call returns -1 and leaves the buffer alone, unlike an
// absent variable, which empties it.
TEST(TagValue, NonPositiveBufferSizeWritesNothing) {
    char buffer[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(GetTag("title=x", "title", buffer, 0), -1);
    EXPECT_EQ(GetTag("title=x", "title", buffer, -5), -1);
    EXPECT_EQ(buffer[0], '#');
}

TEST(TagValue, AbsentVariableLeavesAnEmptyBuffer) {
    char buffer[8] = "stale";
    EXPECT_EQ(GetTag("game=g", "title", buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "");
}

// Offsets point at the name, past any indentation, and run lengths include line feeds and blank
// lines: "comment=a\n\ncomment=b\n" is 10 + 1 + 10 = 21. A bare "comment" followed by a line feed
// ends the run at 10, while "comment b" still belongs to it and gives 20.
TEST(TagLines, FindAndRunLengthMarkTheFirstRun) {
    const struct {
        std::string text;
        const char* name;
        long offset;
        size_t run;
    } cases[] = {
        {"  title=a\ngame=b", "title", 2, 8},
        {"comment=a\n\ncomment=b\ngame=c", "comment", 0, 21},
        {"comment=a\ncomment\ngame=c", "comment", 0, 10},
        {"comment=a\ncomment b\ngame=c", "comment", 0, 20},
        {"comment=a", "comment", 0, 9},
        {"comment=a\n  \n", "comment", 0, 13},
        {"x=1\ncomment=a\nCOMMENT=b\n", "comment", 4, 20},
        {"game=g", "title", -1, 0},
    };
    for (const auto& c : cases) {
        long offset = FindTagLine(c.name, c.text);
        EXPECT_EQ(offset, c.offset) << c.text;
        if (offset >= 0) {
            EXPECT_EQ(TagRunLength(std::string_view(c.text).substr(size_t(offset))), c.run) << c.text;
        }
    }
    EXPECT_EQ(FindTagLine("title", "game=g\n title=t"), 8);
    EXPECT_EQ(TagRunLength("comment=a\ncomment=b\ntitle=t"), 20);
}

struct EditCase {
    const char* why;
    std::string before;
    const char* name;
    std::string value;
    std::string after;
};

// Replacing touches the first run only, because that is the one GetTag reads. Removing must take
// later runs as well, or the next one would become the first and the variable would seem to return
// with an old value. Appending first reduces trailing whitespace to a single line feed.
TEST(TagEdit, ReplacesAppendsAndRemovesVariables) {
    const EditCase cases[] = {
        {"replace a run in the middle", "title=a\ncomment=x\ncomment=y\ngame=g", "comment", "z",
         "title=a\ncomment=z\ngame=g"},
        {"multi-line value into an empty text", "", "comment", "a\nb", "comment=a\ncomment=b\n"},
        {"append after trailing whitespace", "title=a\n\n  \n", "game", "g", "title=a\ngame=g\n"},
        {"append to a text without a final line feed", "title=a", "game", "g", "title=a\ngame=g\n"},
        {"empty value removes", "title=a\ngame=g\n", "title", "", "game=g\n"},
        {"blank value removes", "title=a\ngame=g\n", "title", " \t\r", "game=g\n"},
        {"removing the last variable", "game=g\ntitle=a\n", "title", "", "game=g\n"},
        {"run with a blank line", "comment=a\n\ncomment=b\ntitle=t", "comment", "c", "comment=c\ntitle=t"},
        {"second run stays", "comment=a\ngame=g\ncomment=b", "comment", "z", "comment=z\ngame=g\ncomment=b"},
        {"removing takes the later runs too, so the variable is gone", "comment=a\ngame=g\ncomment=b\ntitle=t\nCOMMENT=c",
         "comment", "", "game=g\ntitle=t\n"},
        {"name written as given", "TITLE=a\n", "title", "b", "title=b\n"},
        {"a lone line feed is two empty lines", "", "x", "\n", "x=\nx=\n"},
        {"NUL bytes elsewhere are kept", "game=x\0\ntitle=y\n"s, "title", "z", "game=x\0\ntitle=z\n"s},
        {"indentation before the name stays", "  title=a\ngame=g", "title", "b", "  title=b\ngame=g"},
    };
    for (const EditCase& c : cases) {
        std::string text = c.before;
        SetTag(text, c.name, c.value);
        EXPECT_EQ(text, c.after) << c.why;
    }
}

TEST(TagEdit, ValuesReadBackAsWritten) {
    // No value here starts with a line feed, since GetTag drops empty lines at the front of a run:
    // "\n" is written as two empty lines but reads back as "". A trailing line feed does survive.
    const std::string values[] = {"single", "a\nb", "x\n\ny", "a\n", "with = sign", "tab\tinside"};
    for (const std::string& value : values) {
        std::string text = "game=g\ncomment=old\ncomment=older\ntitle=t\n";
        SetTag(text, "comment", value);
        std::string back;
        EXPECT_EQ(GetTag(text, "comment", back), 0) << value;
        EXPECT_EQ(back, value);
        EXPECT_EQ(GetTag(text, "game", back), 0);
        EXPECT_EQ(back, "g");
        EXPECT_EQ(GetTag(text, "title", back), 0);
        EXPECT_EQ(back, "t");
    }
}

struct CapacityCase {
    const char* why;
    const char* before;
    int capacity;
    const char* name;
    const char* value;
    const char* after;
};

// The new value gives way, never the other variables. With capacity 20, "title=" + 6 characters +
// line feed + "game=g" is 19 bytes plus the terminator, so ten characters are cut to six. With
// capacity 14, "game=g\n" leaves 6 bytes but "title=" and its line feed need 7, so the variable is
// left out altogether.
TEST(TagEdit, BufferEditKeepsOtherVariablesWholeAndStaysInCapacity) {
    const CapacityCase cases[] = {
        {"fits", "title=a\ngame=g", 64, "title", "abc", "title=abc\ngame=g"},
        {"exact fit", "game=g", 16, "title", "x", "game=g\ntitle=x\n"},
        {"value cut, line feed kept", "title=a\ngame=g", 20, "title", "abcdefghij", "title=abcdef\ngame=g"},
        {"later lines dropped", "game=g", 32, "c", "1111111111\n2222222222\n3333", "game=g\nc=1111111111\nc=22222222\n"},
        {"no room for the name: variable gone", "game=g\ntitle=", 14, "title", "abc", "game=g\n"},
        {"no room for an appended line", "game=g", 10, "title", "x", "game=g\n"},
        {"capacity one", "title=a", 1, "title", "b", ""},
    };
    for (const CapacityCase& c : cases) {
        // The extra 16 bytes let the starting text be longer than the stated capacity, as in the
        // capacity-one case, and still fit in real memory.
        std::vector<char> buffer(size_t(c.capacity) + 16, '#');
        size_t length = strlen(c.before);
        ASSERT_LT(length, size_t(c.capacity) + 16);
        memcpy(buffer.data(), c.before, length + 1);
        SetTag(buffer.data(), c.capacity, c.name, c.value);
        EXPECT_STREQ(buffer.data(), c.after) << c.why;
        for (size_t i = size_t(c.capacity); i < buffer.size(); i++) {
            // Beyond the capacity a byte must be unchanged, which means the starting text or its
            // terminator up to `length` and the filler after that.
            ASSERT_EQ(buffer[i], i <= length ? c.before[i] : '#') << c.why << ": written past the capacity";
        }
    }
}

// The 128-byte buffer is ample for each pair, so a difference comes from the editing rules and not
// from a cut. Both "" and "  " must remove the variable.
TEST(TagEdit, BufferAndStringEditsAgreeWhenThereIsRoom) {
    const char* texts[] = {"", "title=a\n", "comment=1\n\ncomment=2\ngame=g\n", "x=1\ny=2",
                           "comment=1\ngame=g\ncomment=2\n"};
    const char* values[] = {"", "v", "l1\nl2\nl3", "  "};
    for (const char* before : texts) {
        for (const char* value : values) {
            std::string expected = before;
            SetTag(expected, "comment", value);
            char buffer[128];
            strcpy(buffer, before);
            SetTag(buffer, sizeof buffer, "comment", value);
            EXPECT_EQ(std::string(buffer), expected) << before << " / " << value;
        }
    }
}

// A name with '=' cannot be found again, as a line "a=b=v" reads as variable a with value "b=v".
// Whitespace is refused as well, and NUL counts as whitespace in tag text.
TEST(TagEdit, WritableNamesAreThoseThatReadBack) {
    const struct {
        std::string name;
        bool writable;
    } cases[] = {
        {"title", true}, {"_enableFIFOfull", true}, {"x", true}, {"", false},
        {"my title", false}, {"a=b", false}, {"tab\t", false}, {"nul\0"s, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsWritableTagName(c.name), c.writable) << c.name;
        if (c.writable) {
            std::string text = "game=g\n";
            SetTag(text, c.name, "v");
            std::string value;
            EXPECT_EQ(GetTag(text, c.name, value), 0) << c.name;
            EXPECT_EQ(value, "v");
        }
    }
}

// Zero capacity means that not even a terminator may be written, so the old text stays whole.
TEST(TagEdit, ZeroCapacityLeavesTheTextAlone) {
    char text[] = "title=a";
    SetTag(text, 0, "title", "b");
    EXPECT_STREQ(text, "title=a");
}

}  // namespace
