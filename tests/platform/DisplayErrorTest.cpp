/*
 * Checks that DisplayError formats its arguments like printf, cuts the text at 999 characters and
 * hands it to the installed sink, or to stderr when the sink is null.
 */
#include "platform/DisplayError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The sink receives only the text, so the results are kept at namespace scope and cleared before
// each test.
std::vector<std::string> shown;
void Collect(const char* text) { shown.emplace_back(text); }

class DisplayErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        shown.clear();
        previous_ = SetErrorSink(Collect);
    }
    void TearDown() override { SetErrorSink(previous_); }
    ErrorSink previous_ = nullptr;
};

TEST_F(DisplayErrorTest, FormatsIntoTheInstalledSink) {
    DisplayError("Failed to open file\n%s", "a.miniusf");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Failed to open file\na.miniusf");
}

TEST_F(DisplayErrorTest, CutsLongTextsAt999Characters) {
    std::string longText(5000, 'x');
    DisplayError("%s", longText.c_str());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::string(999, 'x'));
}

TEST_F(DisplayErrorTest, InstallingNullRestoresStderr) {
    SetErrorSink(nullptr);
    testing::internal::CaptureStderr();
    DisplayError("No active timers ???\nEmulation Stoped");
    std::string err = testing::internal::GetCapturedStderr();
    // The prefix and the final newline belong to the stderr path; an installed sink gets the bare
    // text.
    EXPECT_EQ(err, "Error: No active timers ???\nEmulation Stoped\n");
    EXPECT_TRUE(shown.empty());
}

}  // namespace
