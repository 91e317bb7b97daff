/*
 * Checks the two steps that come before any rendering: how the words of the command become
 * options, and how options become one output path for each track. Parse drives the first step from
 * plain words. PlanFor drives the second from options filled in by hand, so a fault in the parser
 * cannot disturb the planning tests. Refusals are matched by a part of their message, which leaves
 * the rest of the wording free to change.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "cli/RenderOptions.h"
#include "platform/TempDirectory.h"

namespace {

bool Parse(std::vector<std::string> words, RenderOptions& options, std::string& error) {
    Arguments arguments(std::move(words));
    return ParseRenderOptions(arguments, options, error);
}

TEST(RenderOptions, OptionsStandAnywhereAndTakeTheirValues) {
    RenderOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"a.miniusf", "--seek", "1500", "-o", "out.flac", "b.miniusf", "--length=9000", "--no-hle",
                       "--recompiler", "-q", "--stall-timeout", "3"},
                      o, error))
        << error;
    EXPECT_EQ(o.files, (std::vector<std::string>{"a.miniusf", "b.miniusf"}));
    EXPECT_TRUE(o.outputGiven);
    EXPECT_EQ(o.output, "out.flac");
    EXPECT_EQ(o.seekMs, 1500);
    EXPECT_EQ(o.lengthMs, 9000);
    EXPECT_EQ(o.hle, RenderHle::Off);
    EXPECT_EQ(o.core, RenderCore::Recompiler);
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.stallSeconds, 3);

    // The same options object is parsed into again on purpose: quiet, seek and length must be back
    // at their defaults, not left over from the first call. The bare -- ends the options, so the
    // name after it counts as a file despite its dash.
    ASSERT_TRUE(Parse({"--output=-", "--interpreter", "--hle", "--", "-odd name.usf"}, o, error)) << error;
    EXPECT_EQ(o.output, "-");
    EXPECT_EQ(o.files, (std::vector<std::string>{"-odd name.usf"}));
    EXPECT_EQ(o.core, RenderCore::Interpreter);
    EXPECT_EQ(o.hle, RenderHle::On);
    EXPECT_FALSE(o.quiet);
    EXPECT_EQ(o.seekMs, 0);
    EXPECT_EQ(o.lengthMs, 0);
}

TEST(RenderOptions, UsageErrorsSayWhatIsWrong) {
    // The word after --seek is taken as its value even with a dash, so -5 is a bad number and not
    // an unknown option. 99999999999 has only digits but does not fit in 32 bits. Seek and length
    // are each valid at 5000, but together they start the sound at its end.
    const struct {
        std::vector<std::string> words;
        const char* says;
    } cases[] = {
        {{}, "no file"},
        {{"-q"}, "no file"},
        {{"a.usf", "--seek"}, "--seek needs a value"},
        {{"a.usf", "--seek", "-5"}, "--seek takes milliseconds"},
        {{"a.usf", "--seek", "1.5"}, "--seek takes milliseconds"},
        {{"a.usf", "--seek", "99999999999"}, "--seek takes milliseconds"},
        {{"a.usf", "--length", "0"}, "--length takes milliseconds"},
        {{"a.usf", "--length", "abc"}, "--length takes milliseconds"},
        {{"a.usf", "--seek", "5000", "--length", "5000"}, "nothing would be written"},
        {{"a.usf", "-o"}, "-o needs a value"},
        {{"a.usf", "-o", ""}, "empty"},
        {{"a.usf", "-o", "x.wav", "--output", "y.wav"}, "one output"},
        {{"a.usf", "--hle", "--no-hle"}, "exclude each other"},
        {{"a.usf", "--interpreter", "--recompiler"}, "exclude each other"},
        {{"a.usf", "--stall-timeout", "0"}, "--stall-timeout takes seconds"},
        {{"a.usf", "--fast"}, "unknown option --fast"},
    };
    for (const auto& c : cases) {
        RenderOptions o;
        std::string error;
        SCOPED_TRACE(c.says);
        EXPECT_FALSE(Parse(c.words, o, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// Bundles the return value of PlanRenderOutputs with the two results it fills in, so that a case
// can be checked from one object.
struct Plan {
    bool ok;
    std::vector<std::string> outputs;
    std::string error;
};

Plan PlanFor(std::vector<std::string> files, const char* output) {
    RenderOptions o;
    o.files = std::move(files);
    // A null output stands for a command without -o, which is not the same as an empty name, so
    // the flag is set apart from the text.
    o.outputGiven = output != nullptr;
    if (output) o.output = output;
    Plan plan;
    plan.ok = PlanRenderOutputs(o, plan.outputs, plan.error);
    return plan;
}

TEST(RenderOptions, OutputsGoBesideTheTrackIntoADirectoryOrToTheNamedFile) {
    TempDirectory dir("sondrel-render-plan-");
    // Kept in a variable because the table below holds pointers into this string.
    const std::string d = dir.Path();
    // Without -o the last extension gives way to .wav, and a name without one, such as plain, has
    // it appended. In a directory the track's own path is dropped: set/b.miniusf becomes b.wav
    // there.
    const struct {
        std::vector<std::string> files;
        const char* output;
        std::vector<std::string> outputs;
    } cases[] = {
        {{"music/01 Theme.miniusf"}, nullptr, {"music/01 Theme.wav"}},
        {{"a.miniusf", "sub/b.usf", "plain"}, nullptr, {"a.wav", "sub/b.wav", "plain.wav"}},
        {{"a.miniusf"}, "x.flac", {"x.flac"}},
        {{"a.miniusf"}, "-", {"-"}},
        {{"a.miniusf", "set/b.miniusf"}, d.c_str(), {d + "/a.wav", d + "/b.wav"}},
        {{"set/a.miniusf"}, d.c_str(), {d + "/a.wav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files.front());
        Plan plan = PlanFor(c.files, c.output);
        EXPECT_TRUE(plan.ok) << plan.error;
        EXPECT_EQ(plan.outputs, c.outputs);
    }
}

TEST(RenderOptions, OutputsThatCannotBeToldApartAreRefused) {
    TempDirectory dir("sondrel-render-plan-");
    // Paths clash by the file they reach, not by their spelling: x/a.miniusf and y/a.usf both come
    // to a.wav in one directory, and ./a.usf is the track a.usf itself. A track named song.wav
    // would get its own name as the default output.
    const struct {
        std::vector<std::string> files;
        const char* output;
        const char* says;
    } cases[] = {
        {{"a.miniusf", "b.miniusf"}, "both.wav", "existing directory"},
        {{"a.miniusf", "b.miniusf"}, "-", "standard output"},
        {{"x/a.miniusf", "y/a.usf"}, dir.Path().c_str(), "both be written"},
        {{"a.miniusf", "./a.miniusf"}, nullptr, "both be written"},
        {{"song.wav"}, nullptr, "overwrite its own track"},
        {{"a.usf"}, "./a.usf", "overwrite its own track"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        Plan plan = PlanFor(c.files, c.output);
        EXPECT_FALSE(plan.ok);
        EXPECT_NE(plan.error.find(c.says), std::string::npos) << plan.error;
    }
}

}  // namespace
