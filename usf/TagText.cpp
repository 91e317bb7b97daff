#include "usf/TagText.h"

#include <cstring>

namespace {

bool IsSpace(char c) { return static_cast<unsigned char>(c) <= 0x20; }

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

size_t SkipSpace(std::string_view text, size_t pos) {
    while (pos < text.size() && IsSpace(text[pos])) {
        pos++;
    }
    return pos;
}

// Where the line after the one holding `pos` starts (the text's end if none).
size_t NextLine(std::string_view text, size_t pos) {
    size_t feed = text.find('\n', pos);
    return feed == std::string_view::npos ? text.size() : feed + 1;
}

size_t LineEnd(std::string_view text, size_t pos) {
    size_t feed = text.find('\n', pos);
    return feed == std::string_view::npos ? text.size() : feed;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); i++) {
        if (Fold(a[i]) != Fold(b[i])) {
            return false;
        }
    }
    return true;
}

// The name a line starts with: up to the first whitespace byte or "=".
std::string_view LeadingName(std::string_view text, size_t pos) {
    size_t end = pos;
    while (end < text.size() && !IsSpace(text[end]) && text[end] != '=') {
        end++;
    }
    return text.substr(pos, end - pos);
}

bool ContinuesRun(std::string_view text, size_t pos, std::string_view runName) {
    std::string_view name = LeadingName(text, pos);
    if (!SameName(name, runName)) {
        return false;
    }
    for (size_t p = pos + name.size(); p < text.size() && text[p] != '\n'; p++) {
        if (!IsSpace(text[p])) {
            return true;
        }
    }
    return false;
}

// One line's part of a value: after its "=", without surrounding whitespace.
// A line of the run without "=" has an empty part.
std::string_view LineValue(std::string_view text, size_t pos) {
    size_t end = LineEnd(text, pos);
    size_t equals = text.find('=', pos);
    if (equals == std::string_view::npos || equals >= end) {
        return std::string_view();
    }
    size_t start = equals + 1;
    while (start < end && IsSpace(text[start])) {
        start++;
    }
    while (end > start && IsSpace(text[end - 1])) {
        end--;
    }
    return text.substr(start, end - start);
}

void ReadValue(std::string_view text, std::string_view name, size_t limit, std::string& value,
               int& result) {
    value.clear();
    long at = FindTagLine(name, text);
    if (at < 0) {
        result = -1;
        return;
    }
    result = 0;
    size_t end = size_t(at) + TagRunLength(text.substr(size_t(at)));
    for (size_t pos = size_t(at); (pos = SkipSpace(text, pos)) < end; pos = NextLine(text, pos)) {
        std::string_view part = LineValue(text, pos);
        if (!value.empty()) {
            if (value.size() >= limit) {
                return;
            }
            value += '\n';
        }
        value.append(part.substr(0, limit - value.size()));
    }
}

int CopyValue(std::string_view text, std::string_view name, char* buffer, int bufferSize) {
    if (bufferSize <= 0) {
        return -1;
    }
    std::string value;
    int result;
    ReadValue(text, name, size_t(bufferSize - 1), value, result);
    memcpy(buffer, value.data(), value.size());
    buffer[value.size()] = '\0';
    return result;
}

// An edit: the text's bytes before `headEnd` and from `tailStart` stay, and
// between them come the separator (when set) and the new lines.
struct TagEdit {
    size_t headEnd;
    size_t tailStart;
    bool separator;
    std::string lines;    // each line ends with a line feed
};

bool ErasesVariable(std::string_view value) {
    for (char c : value) {
        if (!IsSpace(c) || c == '\n') {
            return false;
        }
    }
    return true;
}

// The first run of `name` as [start, end); false when there is none.
bool FindRun(std::string_view text, std::string_view name, size_t& start, size_t& end) {
    long at = FindTagLine(name, text);
    if (at < 0) {
        return false;
    }
    start = size_t(at);
    end = start + TagRunLength(text.substr(start));
    return true;
}

TagEdit PlanEdit(std::string_view text, std::string_view name, std::string_view value) {
    TagEdit edit{0, 0, false, std::string()};
    if (!ErasesVariable(value)) {
        size_t start = 0;
        for (;;) {
            size_t end = LineEnd(value, start);
            edit.lines.append(name).append("=").append(value.substr(start, end - start)).append("\n");
            if (end == value.size()) {
                break;
            }
            start = end + 1;
        }
    }
    if (!FindRun(text, name, edit.headEnd, edit.tailStart)) {
        size_t end = text.size();
        while (end > 0 && IsSpace(text[end - 1])) {
            end--;
        }
        edit.headEnd = end;
        edit.tailStart = text.size();
        edit.separator = end > 0;
    }
    return edit;
}

// Only the first run of a variable counts, so once it is removed a later run
// would take its place: a removal takes every run. Returns the new length.
size_t RemoveLaterRuns(char* text, size_t length, std::string_view name) {
    size_t start;
    size_t end;
    while (FindRun(std::string_view(text, length), name, start, end)) {
        memmove(text + start, text + end, length - end);
        length -= end - start;
    }
    return length;
}

// The new part cut to `room` bytes: whole lines while they fit, then the
// first line that does not, cut but ending with its line feed when at least
// its name and "=" fit; nothing after that.
std::string CutToRoom(const TagEdit& edit, size_t nameSize, size_t room) {
    std::string part;
    if (edit.separator && room > 0) {
        part += '\n';
    }
    for (size_t start = 0; start < edit.lines.size();) {
        size_t end = edit.lines.find('\n', start) + 1;
        size_t lineSize = end - start;
        size_t left = room - part.size();
        if (lineSize <= left) {
            part.append(edit.lines, start, lineSize);
            start = end;
            continue;
        }
        if (left >= nameSize + 2) {
            part.append(edit.lines, start, left - 1).append("\n");
        }
        break;
    }
    return part;
}

}  // namespace

long FindTagLine(std::string_view name, std::string_view text) {
    size_t pos = 0;
    while ((pos = SkipSpace(text, pos)) < text.size()) {
        size_t p = pos;
        size_t matched = 0;
        while (matched < name.size() && p < text.size() && Fold(text[p]) == Fold(name[matched])) {
            matched++;
            p++;
        }
        if (matched == name.size()) {
            while (p < text.size() && IsSpace(text[p]) && text[p] != '\n') {
                p++;
            }
            if (p < text.size() && text[p] == '=') {
                return long(pos);
            }
        }
        pos = NextLine(text, pos);
    }
    return -1;
}

int FindTagLine(const char* name, const char* text) {
    return int(FindTagLine(std::string_view(name), std::string_view(text)));
}

size_t TagRunLength(std::string_view line) {
    std::string_view runName = LeadingName(line, 0);
    size_t pos = 0;
    while ((pos = SkipSpace(line, pos)) < line.size()) {
        if (!ContinuesRun(line, pos, runName)) {
            return pos;
        }
        pos = NextLine(line, pos);
    }
    return line.size();
}

int TagRunLength(const char* line) { return int(TagRunLength(std::string_view(line))); }

int GetTag(std::string_view text, std::string_view name, std::string& value) {
    int result;
    ReadValue(text, name, std::string::npos, value, result);
    return result;
}

int GetTag(std::string_view text, std::string_view name, char* buffer, int bufferSize) {
    return CopyValue(text, name, buffer, bufferSize);
}

int GetTag(const char* text, const char* name, char* buffer, int bufferSize) {
    return CopyValue(std::string_view(text), std::string_view(name), buffer, bufferSize);
}

bool IsWritableTagName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        if (IsSpace(c) || c == '=') {
            return false;
        }
    }
    return true;
}

void SetTag(std::string& text, std::string_view name, std::string_view value) {
    TagEdit edit = PlanEdit(text, name, value);
    std::string tail = text.substr(edit.tailStart);
    text.resize(edit.headEnd);
    if (edit.separator) {
        text += '\n';
    }
    text += edit.lines;
    text += tail;
    if (edit.lines.empty()) {
        text.resize(RemoveLaterRuns(&text[0], text.size(), name));
    }
}

void SetTag(char* text, int capacity, const char* name, const char* value) {
    if (capacity <= 0) {
        return;
    }
    std::string_view current(text, strnlen(text, size_t(capacity - 1)));
    std::string_view nameView(name);
    TagEdit edit = PlanEdit(current, nameView, value);
    size_t kept = edit.headEnd + (current.size() - edit.tailStart);
    std::string part = CutToRoom(edit, nameView.size(), size_t(capacity - 1) - kept);
    // The tail moves first, so that a growing head does not overwrite it.
    memmove(text + edit.headEnd + part.size(), text + edit.tailStart, current.size() - edit.tailStart);
    memcpy(text + edit.headEnd, part.data(), part.size());
    size_t length = kept + part.size();
    if (edit.lines.empty()) {
        length = RemoveLaterRuns(text, length, nameView);
    }
    text[length] = '\0';
}
