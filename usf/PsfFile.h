#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A USF or miniUSF is a PSF container: a 16-byte header, the reserved section
// (the game data), the program section (empty in a playable file), then
// optionally "[TAG]" and the tag text up to the end of the file. All header
// integers are little-endian.

constexpr int kPsfHeaderSize = 16;
constexpr uint8_t kPsfVersionUsf = 0x21;
constexpr char kTagMarker[] = "[TAG]";
constexpr int kTagMarkerSize = 5;

struct PsfHeader {
    uint8_t version = 0;
    uint32_t reservedSize = 0;    // R
    uint32_t programSize = 0;     // P
    uint32_t programCrc = 0;      // read, never checked

    // 16 + R + P: where the tag block starts, if there is one. Kept in 64 bits
    // because R and P come from the file and may add up past 4 GB.
    uint64_t TagBlockOffset() const {
        return uint64_t(kPsfHeaderSize) + reservedSize + programSize;
    }
    bool IsUsf() const { return version == kPsfVersionUsf; }
};

// What the header must show before a file is taken: the three letters "PSF"
// alone (the Winamp tag paths) or "PSF" and the USF version byte (the loader,
// the information reader and the foobar2000 tag paths).
enum class PsfCheck { Letters, LettersAndVersion };

enum class PsfStatus {
    Ok,
    Truncated,      // fewer than 16 header bytes
    NotPsf,         // the first three bytes are not "PSF"
    NotUsf,         // "PSF" with another version byte
};

// Reads the header from the first `size` bytes of `bytes`.
PsfStatus ParsePsfHeader(const uint8_t* bytes, size_t size, PsfCheck check, PsfHeader& header);

// Where the parts of a file of `fileSize` bytes lie, from its header. Only
// what lies inside the file is reported as present.
struct PsfLayout {
    PsfHeader header;
    uint64_t fileSize = 0;
    bool reservedInFile = false;   // 16 + R <= file size
    bool sectionsInFile = false;   // 16 + R + P <= file size
    bool hasTagBlock = false;      // "[TAG]" stands at 16 + R + P
    uint64_t tagTextOffset = 0;    // 21 + R + P when hasTagBlock
    uint64_t tagTextSize = 0;      // bytes from there to the end of the file
};

// The layout of a file held whole in memory.
PsfStatus ParsePsfLayout(const uint8_t* bytes, size_t size, PsfCheck check, PsfLayout& layout);

// The layout of an open file (read from its start; the position is left
// anywhere). Truncated also covers a failed read.
PsfStatus ReadPsfLayout(FILE* file, PsfCheck check, PsfLayout& layout);
