/*
 * Finds a message's text by its number, scanning a small fixed table from the top; the result
 * points to a string literal, so it stays valid and is not to be freed.
 */
#include "player/MessageText.h"

namespace {

struct Message {
    int number;
    const char* text;
};

const Message kMessages[] = {
    {MsgPermanentLoop,
     "In a permanent loop that cannot be exited. \nEmulation will now stop. \n\nVerify ROM and ROM Settings."},
    {MsgFailedLoadWord, "Failed to load word\n\nVerify ROM and ROM Settings."},
    {MsgUnknownMemoryAction, "Unknown memory action\n\nEmulation stop"},
    {MsgUnhandledOpcode, "Unhandled R4300i OpCode at"},
    {MsgNonMappedSpace, "Executing from non-mapped space.\n\nVerify ROM and ROM Settings."},
};

}  // namespace

const char* GetMessageText(int number) {
    for (const Message& message : kMessages)
        if (message.number == number) return message.text;
    // An empty text rather than null lets a caller print the result unchecked.
    return "";
}
