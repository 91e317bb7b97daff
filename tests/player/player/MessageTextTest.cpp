/*
 * Checks that GetMessageText turns five message numbers into their exact texts, line breaks
 * included, and that other numbers, such as 1999, 0 and even the negated -2002, give an empty
 * text.
 */
#include "player/MessageText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MessageText, NumbersGiveTheirTextOthersNothing) {
    struct {
        int number;
        const char* text;
    } cases[] = {
        {2002, "In a permanent loop that cannot be exited. \nEmulation will now stop. \n\nVerify ROM and ROM Settings."},
        {2009, "Failed to load word\n\nVerify ROM and ROM Settings."},
        {2021, "Unknown memory action\n\nEmulation stop"},
        {2022, "Unhandled R4300i OpCode at"},
        {2023, "Executing from non-mapped space.\n\nVerify ROM and ROM Settings."},
        {1999, ""},
        {0, ""},
        {-2002, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(GetMessageText(c.number)), c.text) << c.number;
}

}  // namespace
