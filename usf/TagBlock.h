#pragma once

#include <string>
#include <string_view>

#include "usf/TagText.h"

// Reading and writing a file's tag block. The two front ends differ: the
// Winamp paths check only the letters "PSF"; its writer gives a file without
// a tag block one. The foobar2000 paths require "PSF" and the USF version
// byte; its writer keeps the existing "[TAG]" marker and leaves a file
// without one unchanged. Values match HostKind.
enum class TagHost { Winamp = 0, Foobar2000 = 1 };

enum class TagStatus {
    Ok,
    OpenFailed,      // the file cannot be opened
    NotPsf,          // no "PSF" header (or fewer than 16 bytes)
    NotUsf,          // "PSF" without the USF version byte; the foobar2000
                     // host reports it as "Unsupported file format"
    NoTagBlock,      // no "[TAG]" at 16 + R + P
    OutsideFile,     // R and P place the tag block beyond the end of the file
    TooLarge,        // the text does not fit in memory
    WriteFailed,     // the new file could not be written whole; the old one stands
};

// A short English description for messages.
const char* TagStatusText(TagStatus status);

// What a read found besides the text.
struct TagBlockInfo {
    bool present = false;    // the file has a tag block
    size_t fullSize = 0;     // its text's size in the file: a caller that got
                             // less must not write the text back
};

// The tag text of `path`, cut to maxBytes. The foobar2000 reader answers Ok
// with an empty text for a USF without a tag block; the Winamp reader answers
// NoTagBlock.
TagStatus ReadTagBlock(const char* path, TagHost host, std::string& text,
                       size_t maxBytes = kTagTextMax, TagBlockInfo* info = nullptr);

// The Winamp reader: the text, cut to 50,000 bytes, zero-filled up to the end
// of a buffer of kTagBufferSize bytes, with any NUL byte of the text turned
// into a space. 0, or -1 when there is no tag text.
int ReadTagBlock(const char* path, char* buffer);

// Replaces the tag text of `path` with `text` (written as it stands, line
// feeds only) and ends the file right after it. The new file is written
// beside the old one and moved over it, so a write that cannot be completed
// leaves the file as it was.
TagStatus WriteTagBlock(const char* path, TagHost host, std::string_view text);

// The Winamp writer: 0, or -1.
int WriteTagBlock(const char* path, const char* text);
