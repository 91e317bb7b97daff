/*
 * Checks the text of the progress line by itself, then the terminal output around it. Written runs
 * one track through StartTrack, Update and EndTrack on a temporary file and returns the bytes, so
 * drawing, clearing and the disabled case can be compared as strings.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/RenderProgress.h"

namespace {

TEST(RenderProgress, TheLineShowsPositionTotalAndSpeed) {
    const struct {
        double position, total, speed;
        const char* line;
    } cases[] = {
        {0, 20, 0, "t.miniusf  0:00.0 / 0:20.0  0.0x real time"},
        {62.54, 190, 4.25, "t.miniusf  1:02.5 / 3:10.0  4.2x real time"},
        {3599.99, 7200, 35.56, "t.miniusf  59:59.9 / 120:00.0  35.6x real time"},
        {-1, 5, 1, "t.miniusf  0:00.0 / 0:05.0  1.0x real time"},
    };
    // Positions are cut to tenths, not rounded: 3599.99 shows 59:59.9. Minutes are not folded into
    // hours (7200 gives 120:00.0), and a negative position shows as zero.
    for (const auto& c : cases) EXPECT_EQ(RenderProgress::Line("t.miniusf", c.position, c.total, c.speed), c.line);
}

std::string Written(bool enabled) {
    std::FILE* stream = std::tmpfile();
    {
        RenderProgress progress(stream, enabled);
        progress.StartTrack("t.miniusf", 20);
        progress.Update(1.5, 1.5, true);
        progress.EndTrack();
    }
    // The progress object is gone by now, so the position is the full length written, or 0 when it
    // was disabled.
    std::string text(size_t(std::ftell(stream)), '\0');
    std::rewind(stream);
    text.resize(std::fread(&text[0], 1, text.size(), stream));
    std::fclose(stream);
    return text;
}

// Drawn in place and cleared at the end of the track; nothing at all when
// disabled (-q, or standard error is not a terminal).
TEST(RenderProgress, ALineIsRedrawnInPlaceAndClearedOnlyWhenEnabled) {
    const std::string drawn = Written(true);
    EXPECT_EQ(drawn.rfind("\r\033[K", 0), 0u);
    EXPECT_NE(drawn.find("t.miniusf  0:01.5 / 0:20.0"), std::string::npos);
    EXPECT_EQ(drawn.substr(drawn.size() - 4), "\r\033[K");
    EXPECT_EQ(drawn.find('\n'), std::string::npos);
    EXPECT_EQ(Written(false), "");
}

}  // namespace
