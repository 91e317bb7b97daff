// Links: usf platform
//
// The PSF header and the tag routines on arbitrary bytes: as a file image, as
// tag text with names, values, capacities and title formats taken from the
// input, and now and then through a real file read and rewritten by both
// hosts' paths.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "usf/PsfFile.h"
#include "usf/TagBlock.h"
#include "usf/TagText.h"
#include "usf/TimeValue.h"
#include "usf/Title.h"

namespace {

// Aborts rather than returning, so the fuzzer keeps the input that broke the rule as a crash.
void Require(bool condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "broken: %s\n", what);
        abort();
    }
}

// The parse result is ignored: arbitrary bytes may be refused, but a layout that claims a tag
// block must be consistent under either check.
void CheckLayout(const uint8_t* data, size_t size) {
    for (PsfCheck check : {PsfCheck::Letters, PsfCheck::LettersAndVersion}) {
        PsfLayout layout;
        ParsePsfLayout(data, size, check, layout);
        if (layout.hasTagBlock) {
            // The text has to reach the last byte exactly: in a 100-byte image with text at 80,
            // its size must be 20.
            Require(layout.tagTextOffset <= size && layout.tagTextOffset + layout.tagTextSize == size,
                    "tag text inside the image");
            Require(memcmp(data + layout.tagTextOffset - kTagMarkerSize, kTagMarker, kTagMarkerSize) == 0,
                    "marker where the layout says");
        }
    }
}

bool HasVisibleByte(const std::string& value) {
    for (char c : value) {
        // The cast makes bytes from 0x80 up count as visible where char is signed. A newline
        // counts too, though it lies below 0x20.
        if (static_cast<unsigned char>(c) > 0x20 || c == '\n') {
            return true;
        }
    }
    return false;
}

void CheckText(const std::string& text, const std::string& name, const std::string& value, int capacity,
               int bufferSize, const std::string& format) {
    std::string found;
    int result = GetTag(text, name, found);
    Require((result == 0) == (FindTagLine(name, text) >= 0), "GetTag agrees with FindTagLine");
    long at = FindTagLine(name, text);
    if (at >= 0) {
        // The run is measured from the found line onwards, so it may not exceed the bytes left
        // after that position.
        Require(TagRunLength(std::string_view(text).substr(size_t(at))) <= text.size() - size_t(at), "run inside");
    }

    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    GetTag(text, name, buffer.data(), bufferSize);
    // strnlen returns the full size when there is no terminator, hence the strict comparison.
    Require(strnlen(buffer.data(), buffer.size()) < buffer.size(), "value terminated in its buffer");
    ParseTime(buffer.data());
    ParseTime(found.c_str());

    std::string edited = text;
    SetTag(edited, name, value);
    // Other names and blank values carry no promise here; for them the edit only has to survive.
    if (IsWritableTagName(name) && HasVisibleByte(value)) {
        Require(GetTag(edited, name, found) == 0, "a value set is found");
    }

    // The buffer edit works in exactly `capacity` bytes so that any write
    // past them is caught.
    std::vector<char> held(static_cast<size_t>(capacity));
    // Capacity is at least 1, so the subtraction cannot wrap. Capacity 10 keeps at most 9 bytes of
    // text and the terminator.
    size_t keep = std::min(text.size(), held.size() - 1);
    memcpy(held.data(), text.data(), keep);
    held[keep] = '\0';
    // Cut at the first NUL, so that the string edit below gets the same name and value as the
    // buffer edit.
    std::string cName(name.c_str()), cValue(value.c_str());
    SetTag(held.data(), capacity, cName.c_str(), cValue.c_str());
    Require(strnlen(held.data(), held.size()) < held.size(), "edit terminated in its capacity");

    // With room enough both forms make the same text.
    std::string cText(text.c_str());
    std::string unbounded = cText;
    SetTag(unbounded, cName, cValue);
    // Both the text before and after the edit must fit with a terminator: 19 characters fit a
    // capacity of 20, 20 do not.
    if (cText.size() < held.size() && unbounded.size() < held.size()) {
        Require(unbounded == held.data(), "buffer and string edits agree");
    }
    FormatTitle("/dir/file.usf", format.c_str(), true, cText.c_str());
    FormatTitle("/dir/file.usf", format.c_str(), false, cText.c_str());
}

// The process id keeps fuzzers running in parallel off each other's file.
std::string ScratchPath() {
    const char* dir = getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/psf_tags_fuzz." + std::to_string(getpid()) + ".usf";
}

void CheckFile(const uint8_t* data, size_t size, const std::string& text) {
    static const std::string path = ScratchPath();
    for (TagHost host : {TagHost::Winamp, TagHost::Foobar2000}) {
        // Reopening with "wb" truncates, so the second host starts from the input bytes and not
        // from the first host's edit.
        FILE* file = fopen(path.c_str(), "wb");
        Require(file != nullptr && fwrite(data, 1, size, file) == size && fclose(file) == 0, "scratch file");
        std::string read;
        ReadTagBlock(path.c_str(), host, read, SIZE_MAX);
        // A refused write is acceptable for arbitrary bytes; a write reported as Ok must read back
        // unchanged.
        if (WriteTagBlock(path.c_str(), host, text) == TagStatus::Ok) {
            Require(ReadTagBlock(path.c_str(), host, read, SIZE_MAX) == TagStatus::Ok && read == text,
                    "written text reads back");
        }
    }
    // This overload is given no size, so the buffer has to be kTagBufferSize long.
    std::vector<char> buffer(kTagBufferSize);
    ReadTagBlock(path.c_str(), buffer.data());
    unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckLayout(data, size);

    FuzzedDataProvider input(data, size);
    // About one input in sixteen takes the slower route through a real file.
    bool throughFile = input.ConsumeIntegralInRange<int>(0, 15) == 0;
    int capacity = input.ConsumeIntegralInRange<int>(1, 300);
    int bufferSize = input.ConsumeIntegralInRange<int>(1, 300);
    std::string name = input.ConsumeRandomLengthString(16);
    std::string value = input.ConsumeRandomLengthString(64);
    std::string format = input.ConsumeRandomLengthString(32);
    // Takes everything left, so it must come after the other fields are drawn.
    std::string text = input.ConsumeRemainingBytesAsString();
    CheckText(text, name, value, capacity, bufferSize, format);
    ParseTime(value.c_str());

    if (throughFile) {
        CheckFile(data, size, value);
    }
    return 0;
}
