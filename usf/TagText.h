#pragma once

#include <string>
#include <string_view>

// The tag text: lines separated by line feeds; a byte of 0x20 or below is
// whitespace. A variable line is optional whitespace, the name, optional
// whitespace, "=", the value. Names compare with only A to Z folded. A value
// of several lines is several consecutive lines of the same name.
//
// Every routine takes the text with its length, so a text holding NUL bytes
// is handled whole (a NUL is whitespace like any other control byte). The
// forms taking a zero-terminated text stop at its terminator.

// Text sizes the front ends work with.
constexpr int kTagTextMax = 50000;                 // bytes of tag text read and written back
constexpr int kTagBufferSize = kTagTextMax + 1;    // their text buffer
constexpr int kTagEditCapacity = 49999;            // foobar2000 edits and the info box
constexpr int kTagSetterCapacity = 50001;          // the Winamp extended-information setter
constexpr int kTagValueSize = 255;                 // "length", "fade", "volume", title parts
constexpr int kTagLibValueSize = 259;              // "_lib", "_enablecompare", "_enableFIFOfull"

// Offset of the name on the first line that defines `name`, or -1.
long FindTagLine(std::string_view name, std::string_view text);
int FindTagLine(const char* name, const char* text);

// Bytes from `line` (the start of a defining line's name) to the start of the
// first following line that does not define the same name; blank lines
// inside the run belong to it.
size_t TagRunLength(std::string_view line);
int TagRunLength(const char* line);

// The value of `name`: the lines of its first run joined by line feeds, each
// without leading and trailing whitespace. Returns 0, or -1 when the variable
// is absent. The buffer forms cut the value to bufferSize - 1 bytes and hold
// "" when it is absent; a bufferSize of 0 or less returns -1 at once.
int GetTag(std::string_view text, std::string_view name, std::string& value);
int GetTag(std::string_view text, std::string_view name, char* buffer, int bufferSize);
int GetTag(const char* text, const char* name, char* buffer, int bufferSize);

// True for a name that SetTag writes so that it is found again: not empty,
// without whitespace or "=".
bool IsWritableTagName(std::string_view name);

// Sets `name` to `value`: one line "name=line" per line of the value. The
// variable's first run is replaced where it stands, a new variable is
// appended after the text's last non-blank byte, and a value without any
// byte above 0x20 and without line feeds removes the variable (every run of
// it, so that no later one takes its place). Other lines stay as they are.
void SetTag(std::string& text, std::string_view name, std::string_view value);

// The same in a zero-terminated text held in `capacity` bytes. The rest of
// the text is kept whole: what does not fit is cut from the new lines (a cut
// line keeps its line feed; lines after it are dropped).
void SetTag(char* text, int capacity, const char* name, const char* value);
