/*
 * Checks how length, fade and volume tags combine with the settings into an end time, a fade and a
 * volume. Resolve plays a chain of files through one shared TrackLength, tags first and defaults
 * after, so a later file works on what an earlier one left. A second table sends one file's raw
 * tag text through FileInfoLengthMs, whose answers do not always match those of a chain.
 */
#include "player/UsfPlayerLength.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct Switches {
    int ignore;
    int useDefault;
    int always;
};

// Settings other than the three switches keep their built-in values; the tables count on 180 s of
// default length and 10 s of default fade, hence 190000.
Settings With(Switches s) {
    Settings settings;
    settings.ignoreTrackLength = s.ignore;
    settings.useDefaultTrackLength = s.useDefault;
    settings.alwaysUseGivenTrackLength = s.always;
    return settings;
}

// One file of a chain: its tags, or none at all.
struct FileTags {
    // False skips ApplyTagLength altogether. With the always switch that matters: a chain without
    // a block ends at 0, one with a block at 190000.
    bool hasTagBlock;
    const char* length;
    const char* fade;
};

struct ChainCase {
    const char* name;
    Switches switches;
    std::vector<FileTags> chain;   // main file first
    // The end time includes the fade: "1:00" with "5" is 60000 + 5000 = 65000. Zero stands for no
    // end.
    int endTimeMs;
    int fadeMs;
};

// The loader's order: each file's tags when it is read (main file first),
// then the default-length check once per file, deepest library first.
TrackLength Resolve(const Settings& settings, const std::vector<FileTags>& chain) {
    TrackLength length;
    for (const FileTags& file : chain)
        if (file.hasTagBlock) ApplyTagLength(settings, file.length, file.fade, length);
    // An end time set by tags, such as the 120000 of a two-file chain, has to come through each of
    // these calls unchanged.
    for (size_t i = 0; i < chain.size(); ++i) ApplyDefaultLength(settings, length);
    return length;
}

// In the chain with "1:00"/"5" and then "2:00"/"1", the later length and fade replace both earlier
// ones: 120000 + 1000 = 121000. A later file with only a fade of 2 keeps the 60000 and ends at
// 62000. Ignoring the tags leaves 0, which the default length, if on, then fills with 190000.
const ChainCase kChainCases[] = {
    {"length and fade", {0, 1, 0}, {{true, "1:00", "5"}}, 65000, 5000},
    {"length only", {0, 0, 0}, {{true, "3:05", ""}}, 185000, 0},
    {"fade only", {0, 0, 0}, {{true, "", "0.5"}}, 500, 500},
    {"no tags, default length off: forever", {0, 0, 0}, {{true, "", ""}}, 0, 0},
    {"no tags, default length on", {0, 1, 0}, {{true, "", ""}}, 190000, 10000},
    {"always use given length", {0, 0, 1}, {{true, "1:00", "5"}}, 190000, 10000},
    {"ignore length", {1, 0, 0}, {{true, "1:00", "5"}}, 0, 0},
    {"ignore wins over always", {1, 0, 1}, {{true, "1:00", "5"}}, 0, 0},
    {"default length wins over ignore", {1, 1, 0}, {{true, "1:00", "5"}}, 190000, 10000},
    {"always, no tag block anywhere: forever", {0, 0, 1}, {{false, "", ""}, {false, "", ""}}, 0, 0},
    {"library length replaces the main file's", {0, 1, 0}, {{true, "1:00", ""}, {true, "2:00", ""}}, 120000, 0},
    {"library fade extends the library's length", {0, 1, 0}, {{true, "1:00", "5"}, {true, "2:00", "1"}},
     121000, 1000},
    {"library without length keeps the main file's and adds its fade", {0, 1, 0},
     {{true, "1:00", ""}, {true, "", "2"}}, 62000, 2000},
    {"library without a tag block changes nothing", {0, 1, 0}, {{true, "1:00", "5"}, {false, "", ""}}, 65000,
     5000},
};

TEST(PlayLength, ChainFollowsTheLengthRules) {
    for (const ChainCase& c : kChainCases) {
        TrackLength length = Resolve(With(c.switches), c.chain);
        EXPECT_EQ(length.endTimeMs, c.endTimeMs) << c.name;
        EXPECT_EQ(length.fadeMs, c.fadeMs) << c.name;
    }
}

TEST(PlayLength, DefaultsComeFromTheSettings) {
    Settings settings = With({0, 1, 0});
    settings.defaultLength = 60;
    settings.defaultFadeLength = 3;
    TrackLength length;
    ApplyDefaultLength(settings, length);
    EXPECT_EQ(length.endTimeMs, 63000);
    EXPECT_EQ(length.fadeMs, 3000);
}

TEST(PlayLength, HugeValuesAreHeldAtTheEndsOfInt) {
    Settings settings = With({0, 1, 0});
    // So many seconds overflow even a long once multiplied by 1000, so the limit has to be applied
    // before or during the conversion.
    settings.defaultLength = LONG_MAX / 2;
    TrackLength length;
    ApplyDefaultLength(settings, length);
    EXPECT_EQ(length.endTimeMs, INT_MAX);
    TrackLength tags;
    // 596:31:23 is 2147483 s, or 2147483000 ms, which still fits an int; adding the equally long
    // fade is what passes INT_MAX.
    ApplyTagLength(With({0, 0, 0}), "596:31:23", "596:31:23", tags);
    EXPECT_EQ(tags.endTimeMs, INT_MAX);
}

TEST(PlayLength, VolumeTagScalesTheDefaultVolume) {
    Settings settings;
    settings.defaultVolume = 2.0;
    struct {
        const char* tag;
        // The 7.0 rows differ from the default volume of 2.0, so they show that an empty or
        // unreadable tag keeps the volume and does not reset it.
        double before;
        double after;
    } cases[] = {
        {"0.5", 2.0, 1.0}, {"1.25e0", 2.0, 2.5}, {"", 7.0, 7.0}, {"loud", 7.0, 7.0}, {"3 // x", 2.0, 6.0},
    };
    for (const auto& c : cases) {
        double volume = c.before;
        ApplyTagVolume(settings, c.tag, volume);
        EXPECT_DOUBLE_EQ(volume, c.after) << c.tag;
    }
    // A library's volume replaces the main file's rather than compounding it.
    double volume = settings.defaultVolume;
    ApplyTagVolume(settings, "0.5", volume);
    // 0.25 times the default 2.0 gives 0.5; scaling the 1.0 left by the first call would give
    // 0.25.
    ApplyTagVolume(settings, "0.25", volume);
    EXPECT_DOUBLE_EQ(volume, 0.5);
}

struct InfoCase {
    const char* name;
    Switches switches;
    const char* tags;   // nullptr: no tag block
    int lengthMs;
};

// "3:05" plus a fade of 10 is 185000 + 10000 = 195000. With the always switch and no tag block
// this query answers 190000, where a chain answers 0.
const InfoCase kInfoCases[] = {
    {"length plus fade", {0, 1, 0}, "length=3:05\nfade=10\n", 195000},
    {"fade alone", {0, 0, 0}, "fade=10\n", 10000},
    {"no tags, default length", {0, 1, 0}, nullptr, 190000},
    {"no tags, no default", {0, 0, 0}, nullptr, 0},
    {"tag block without length", {0, 0, 0}, "title=x\n", 0},
    {"ignore, then default length", {1, 1, 0}, "length=3:05\n", 190000},
    {"ignore alone", {1, 0, 0}, "length=3:05\n", 0},
    {"always use given length", {0, 0, 1}, "length=3:05\n", 190000},
    {"always with default length on and a length", {0, 1, 1}, "length=3:05\n", 190000},
    {"always without a tag block", {0, 0, 1}, nullptr, 190000},
};

TEST(PlayLength, InformationQueriesUseTheFileOwnTags) {
    for (const InfoCase& c : kInfoCases) EXPECT_EQ(FileInfoLengthMs(With(c.switches), c.tags), c.lengthMs) << c.name;
}

}  // namespace
