#pragma once

// The text of a numbered message, or "" for a number the table lacks.
const char* GetMessageText(int number);

enum MessageNumber {
    MsgPermanentLoop = 2002,
    MsgFailedLoadWord = 2009,
    MsgUnknownMemoryAction = 2021,
    MsgUnhandledOpcode = 2022,
    MsgNonMappedSpace = 2023,
};
