#include "player/IniFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/DisplayError.h"
#include "platform/FileReplacement.h"

namespace {

using FilePtr = std::unique_ptr<FILE, decltype(&fclose)>;

FilePtr OpenFile(const char* path, const char* mode) { return FilePtr(fopen(path, mode), &fclose); }

// Offset of the section header a reader found last. Readers of one section
// after another start there instead of at the top; the header is checked
// before it is trusted, so an offset from another file or an older version of
// this one costs only a rescan.
std::atomic<long> g_lastSectionOffset{0};

constexpr int kLineGrowth = 1024;
constexpr size_t kCopyPiece = 4096;

enum class LineKind { Ignored, Header, Key };

struct IniLine {
    LineKind kind = LineKind::Ignored;
    const char* name = nullptr;    // section name or key
    const char* value = nullptr;   // key lines only
};

// Cuts the comment and the trailing spaces and CRs off `text` (in place) and
// tells what is left.
IniLine ParseLine(char* text) {
    IniLine line;
    if (char* comment = strstr(text, "//")) *comment = '\0';
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\r')) text[--length] = '\0';
    if (length <= 1) return line;
    if (text[0] == '[' && text[length - 1] == ']') {
        text[length - 1] = '\0';
        line.kind = LineKind::Header;
        line.name = text + 1;
        return line;
    }
    char* equals = strchr(text, '=');
    if (!equals) return line;
    *equals = '\0';
    line.kind = LineKind::Key;
    line.name = text;
    line.value = equals + 1;
    return line;
}

int CopyCut(const char* text, char* buffer, int bufferSize) {
    size_t length = strlen(text);
    if (length > size_t(bufferSize - 1)) length = size_t(bufferSize - 1);
    memmove(buffer, text, length);
    buffer[length] = '\0';
    return int(length);
}

bool IsHeaderOf(char* text, const char* section) {
    IniLine line = ParseLine(text);
    return line.kind == LineKind::Header && strcmp(line.name, section) == 0;
}

bool CopyRange(FILE* from, FILE* to, long begin, long end) {
    if (fseek(from, begin, SEEK_SET) != 0) return false;
    char piece[kCopyPiece];
    for (long left = end - begin; left > 0;) {
        size_t want = left < long(sizeof piece) ? size_t(left) : sizeof piece;
        if (fread(piece, 1, want, from) != want || fwrite(piece, 1, want, to) != want) return false;
        left -= long(want);
    }
    return true;
}

bool WriteText(FILE* to, const std::string& text) {
    return fwrite(text.data(), 1, text.size(), to) == text.size();
}

// Where a write puts its key line, found by scanning like a reader.
struct WritePlace {
    bool failed = false;      // the file could not be scanned
    bool sectionFound = false;
    long keyStart = -1;       // the key's old line, when the section has it
    long keyEnd = -1;
    long insertAt = -1;       // just after the section's last key line or its header
    long fileSize = 0;
};

WritePlace FindWritePlace(FILE* file, const char* section, const char* key) {
    WritePlace place;
    IniLineBuffer lines;
    bool inSection = false;
    char* text = nullptr;
    int length;
    while ((length = fGetString2(file, &text, lines)) > 0) {
        long start = lines.lineOffset;
        long end = start + length;
        IniLine line = ParseLine(text);
        if (line.kind == LineKind::Header) {
            if (inSection) break;
            inSection = strcmp(line.name, section) == 0;
            if (inSection) {
                place.sectionFound = true;
                place.insertAt = end;
            }
        } else if (line.kind == LineKind::Key && inSection) {
            place.insertAt = end;
            if (strcmp(line.name, key) == 0) {
                place.keyStart = start;
                place.keyEnd = end;
                break;
            }
        }
    }
    if (length < 0 && lines.outOfMemory) place.failed = true;
    if (fseek(file, 0, SEEK_END) != 0 || (place.fileSize = ftell(file)) < 0) place.failed = true;
    return place;
}

// The new file's bytes are those an in-place edit would leave: a shorter
// line moves the rest up and pads the end with spaces so the length stays.
bool WriteEdited(FILE* in, FILE* out, const WritePlace& place, const char* section, const std::string& keyLine) {
    if (place.keyStart >= 0) {
        long oldLength = place.keyEnd - place.keyStart;
        long padding = oldLength - long(keyLine.size());
        return CopyRange(in, out, 0, place.keyStart) && WriteText(out, keyLine) &&
               CopyRange(in, out, place.keyEnd, place.fileSize) &&
               (padding <= 0 || WriteText(out, std::string(size_t(padding), ' ')));
    }
    if (place.sectionFound)
        return CopyRange(in, out, 0, place.insertAt) && WriteText(out, keyLine) &&
               CopyRange(in, out, place.insertAt, place.fileSize);
    return (!in || CopyRange(in, out, 0, place.fileSize)) &&
           WriteText(out, std::string("\r\n[") + section + "]\r\n" + keyLine);
}

}  // namespace

IniLineBuffer::~IniLineBuffer() { free(data); }

void IniLineBuffer::Restart(long offset) {
    fill = 0;
    consumed = 0;
    dataOffset = offset;
    lineOffset = offset;
    outOfMemory = false;
}

int fGetString2(FILE* file, char** line, IniLineBuffer& buffer) {
    if (buffer.consumed > 0) {
        memmove(buffer.data, buffer.data + buffer.consumed, size_t(buffer.fill - buffer.consumed));
        buffer.fill -= buffer.consumed;
        buffer.dataOffset += buffer.consumed;
        buffer.consumed = 0;
    }
    int scanned = 0;
    for (;;) {
        if (buffer.fill > scanned) {
            char* feed = static_cast<char*>(memchr(buffer.data + scanned, '\n', size_t(buffer.fill - scanned)));
            if (feed) {
                *feed = '\0';
                *line = buffer.data;
                buffer.consumed = int(feed - buffer.data) + 1;
                buffer.lineOffset = buffer.dataOffset;
                return buffer.consumed;
            }
            scanned = buffer.fill;
        }
        if (buffer.fill == buffer.size) {
            char* grown = buffer.size <= INT_MAX - kLineGrowth
                              ? static_cast<char*>(realloc(buffer.data, size_t(buffer.size + kLineGrowth)))
                              : nullptr;
            if (!grown) {
                DisplayError("Failed To allocated memory !!! in\nfGetString2");
                buffer.outOfMemory = true;
                return -1;
            }
            buffer.data = grown;
            buffer.size += kLineGrowth;
        }
        size_t got = fread(buffer.data + buffer.fill, 1, size_t(buffer.size - buffer.fill), file);
        if (got == 0) return -1;
        buffer.fill += int(got);
    }
}

namespace {

// Finds the first line of `key` in a section named `section`; false when the
// file, the section or the key is absent.
bool FindValue(const char* section, const char* key, const char* filePath, char* buffer, int bufferSize) {
    FilePtr file = OpenFile(filePath, "rb");
    if (!file) return false;

    IniLineBuffer lines;
    char* text = nullptr;
    long cached = g_lastSectionOffset.load();
    lines.Restart(cached);
    bool inSection = fseek(file.get(), cached, SEEK_SET) == 0 && fGetString2(file.get(), &text, lines) > 0 &&
                     IsHeaderOf(text, section);
    if (!inSection) {
        if (fseek(file.get(), 0, SEEK_SET) != 0) return false;
        lines.Restart(0);
    }
    for (;;) {
        if (!inSection) g_lastSectionOffset.store(lines.dataOffset + lines.consumed);
        if (fGetString2(file.get(), &text, lines) < 0) return false;
        IniLine line = ParseLine(text);
        if (line.kind == LineKind::Header) {
            inSection = strcmp(line.name, section) == 0;
        } else if (line.kind == LineKind::Key && inSection && strcmp(line.name, key) == 0) {
            CopyCut(line.value, buffer, bufferSize);
            return true;
        }
    }
}

}  // namespace

int IniReadString(const char* section, const char* key, const char* defaultValue,
                  char* buffer, int bufferSize, const char* filePath) {
    if (!buffer || bufferSize <= 0) return 0;
    if (FindValue(section, key, filePath, buffer, bufferSize)) return int(strlen(buffer));
    return CopyCut(defaultValue, buffer, bufferSize);
}

bool IniHasKey(const char* section, const char* key, const char* filePath) {
    char unused[1];
    return FindValue(section, key, filePath, unused, sizeof unused);
}

int IniReadInt(const char* section, const char* key, int defaultValue, const char* filePath) {
    char value[256];
    if (!FindValue(section, key, filePath, value, sizeof value)) return defaultValue;
    long number = strtol(value, nullptr, 10);
    if (number > INT_MAX) return INT_MAX;
    if (number < INT_MIN) return INT_MIN;
    return int(number);
}

bool IniWriteString(const char* section, const char* key, const char* value, const char* filePath) {
    if (!filePath[0]) return false;
    // Opened as an in-place edit would open it, though it is only read: a
    // file that exists but cannot be read would lose every line the scan did
    // not see, and one that may not be written is left as it is. Only a file
    // that does not exist yet is made anew.
    FilePtr in = OpenFile(filePath, "r+b");
    if (!in && errno != ENOENT) return false;
    WritePlace place;
    if (in) place = FindWritePlace(in.get(), section, key);
    if (place.failed) return false;

    // The new version goes to a file of its own beside the old one and is
    // moved over it only when whole; a link is followed, and the permissions
    // carry over.
    FileReplacement replacement(filePath);
    if (!replacement.File()) return false;
    std::string keyLine = std::string(key) + "=" + value + "\r\n";
    return WriteEdited(in.get(), replacement.File(), place, section, keyLine) && replacement.Commit();
}
