/*
 * Checks how the program treats its command line: misuse, help and version, the -- separator, and
 * output that cannot be written. The first three tests run the built program through SondrelRun;
 * the last calls RunSondrel in this process, because it has to pass in the output stream and catch
 * the error message. Shown and Collect serve that last test as message store and error sink.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "SondrelRun.h"
#include "cli/Sondrel.h"
#include "platform/DisplayError.h"
#include "player/Settings.h"

namespace {

TEST(Usage, ExitStatusAndMessageForEachMisuse) {
    SondrelRun run;
    std::string file = WriteTaggedUsf(run, "f.usf", "title=T\n");
    // An unknown option is refused on either side of the command, and --json is unknown to tag. A
    // settings file that is named but absent counts as misuse and gives 2, unlike a missing track,
    // for which info gives 1.
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    } cases[] = {
        {{}, 2, "no command"},
        {{"bogus"}, 2, "unknown command bogus"},
        {{"info"}, 2, "no FILE"},
        {{"info", "--bogus", file}, 2, "unknown option --bogus"},
        {{"--bogus", "info", file}, 2, "unknown option --bogus"},
        {{"tag", file}, 2, "NAME=VALUE"},
        {{"tag"}, 2, "NAME=VALUE"},
        {{"tag", "--json", file, "a=b"}, 2, "unknown option --json"},
        {{"info", file, "--settings"}, 2, "--settings needs a FILE"},
        {{"--settings", run.Path("absent.ini"), "info", file}, 2, "Cannot read the settings file"},
    };
    for (const auto& c : cases) {
        SondrelRun::Result result = run.Run(c.arguments);
        std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(result.status, c.status) << shown;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << shown << ": " << result.err;
        // rfind from position 0 tests that the message starts with the program's name.
        EXPECT_EQ(result.err.rfind("sondrel: ", 0), 0u) << result.err;
        EXPECT_EQ(result.out, "") << shown;
    }
}

TEST(Usage, HelpAndVersionGoToStandardOutput) {
    SondrelRun run;
    SondrelRun::Result help = run.Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("info [--json] FILE..."), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("tag FILE NAME=VALUE..."), std::string::npos) << help.out;
    // After a command, --help gives the same general text.
    EXPECT_EQ(run.Run({"info", "--help"}).out, help.out);

    SondrelRun::Result version = run.Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("sondrel ", 0), 0u) << version.out;
    EXPECT_EQ(version.err, "");
}

TEST(Usage, OperandsAfterDoubleDashAreFiles) {
    SondrelRun run;
    std::string path = WriteTaggedUsf(run, "-dash.usf", "game=G\ntitle=T\n");
    SondrelRun::Result result = run.Run({"info", "--json", "--", "-dash.usf"});
    // Relative to the program's working directory, which is not the scratch
    // directory: the name must reach the file reader, not the option parser.
    EXPECT_NE(result.err.find("Failed to open file\n  -dash.usf"), std::string::npos) << result.err;
    // The full path opens from whatever directory the program runs in.
    result = run.Run({"info", "--json", "--", path});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\"title\":\"G - T\""), std::string::npos) << result.out;
}

// Collect is handed only the text, so the list lives in a static, which the test clears before
// each call.
std::vector<std::string>& Shown() {
    static std::vector<std::string> messages;
    return messages;
}

void Collect(const char* text) { Shown().push_back(text); }

// Results that never reach their reader (a full disk, here /dev/full) are a
// failure, not a success with nothing to show for it.
TEST(Usage, OutputThatCannotBeWrittenFails) {
    SondrelRun run;
    std::string file = WriteTaggedUsf(run, "f.usf", "title=T\ngame=G\n");
    // RunSondrel is called here without the empty configuration directory that SondrelRun::Run
    // sets up, so the info calls name a settings file of their own.
    std::string settings = run.WriteFile("s.ini", std::string("[Sondrel]\r\nversion=") + kSettingsVersion + "\r\n");
    const std::vector<std::string> calls[] = {
        {"--settings", settings, "info", file},
        {"--settings", settings, "info", "--json", file},
        {"--help"},
        {"--version"},
    };
    ErrorSink previous = SetErrorSink(Collect);
    for (const std::vector<std::string>& call : calls) {
        // /dev/full opens normally but fails the writes. Output this short can sit in the stream's
        // buffer until a flush, and fclose comes only after the call, so RunSondrel must flush
        // before it settles its status.
        FILE* full = fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        Shown().clear();
        int status = RunSondrel(call, full);
        fclose(full);
        EXPECT_EQ(status, 1) << call.back();
        // A failure reported twice would stop the test here; the size check also guards the
        // Shown()[0] below.
        ASSERT_EQ(Shown().size(), 1u) << call.back();
        EXPECT_NE(Shown()[0].find("Cannot write the output"), std::string::npos) << Shown()[0];
    }
    SetErrorSink(previous);
}

}  // namespace
