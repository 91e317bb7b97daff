#pragma once

#include <cstdio>

// The settings file: "[section]" header lines and "key=value" lines, written
// with CR LF. Key and value are taken exactly as they stand on either side of
// the first "=". "//" starts a comment; trailing spaces and CRs are ignored,
// and so is a line that keeps one character or less after that.

// Lines read ahead from a file. The buffer grows by 1024 bytes whenever a
// line does not fit, so lines of any length are read whole.
struct IniLineBuffer {
    IniLineBuffer() = default;
    ~IniLineBuffer();
    IniLineBuffer(const IniLineBuffer&) = delete;
    IniLineBuffer& operator=(const IniLineBuffer&) = delete;

    // Forgets what was read ahead; the next line is read from `offset`.
    void Restart(long offset);

    char* data = nullptr;
    int size = 0;          // bytes allocated
    int fill = 0;          // bytes read ahead, from data[0]
    int consumed = 0;      // bytes of data[] taken by the line last returned
    long dataOffset = 0;   // file offset of data[0]
    long lineOffset = 0;   // file offset of the line last returned
    bool outOfMemory = false;
};

// The next line of `file` without its line feed, zero-terminated, at *line;
// returns its length + 1. Returns -1 at the end of the file (a last line
// without a line feed is not returned) and when memory runs out, which is
// shown as a message.
int fGetString2(FILE* file, char** line, IniLineBuffer& buffer);

// The value of `key` in `section`, cut to bufferSize - 1 characters, or the
// default when the file, the section or the key is absent; returns the
// length of what was put in the buffer.
int IniReadString(const char* section, const char* key, const char* defaultValue,
                  char* buffer, int bufferSize, const char* filePath);

// True when the file has a line of `key` in a section named `section`.
bool IniHasKey(const char* section, const char* key, const char* filePath);

// The value read as a decimal integer, or the default.
int IniReadInt(const char* section, const char* key, int defaultValue, const char* filePath);

// Sets `key` in `section`: the key's line is replaced where it stands, a new
// key goes after the section's last key line, a new section goes at the end
// of the file. The file is replaced as a whole, so a write that cannot be
// completed leaves it as it was, and a file that the process may not both
// read and write is left alone; returns false then.
bool IniWriteString(const char* section, const char* key, const char* value, const char* filePath);
