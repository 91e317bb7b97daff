/*
 * Decodes the PSF header and works out where the tag text lies, for bytes in memory or for an open
 * file. Both routes parse the header first, derive the section flags from it and the total size,
 * and compare the marker only once its five bytes are known to fit. A missing tag block is not an
 * error: the status stays Ok and the layout's flags tell.
 */
#include "usf/PsfFile.h"

#include <cstring>

namespace {

// Each byte is widened before its shift, so a top byte of 0x80 or more cannot shift into an int's
// sign bit.
uint32_t ReadLe32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

// Fills in what the header and the file size say; the marker is checked by
// the caller, which has the bytes.
void PlaceSections(const PsfHeader& header, uint64_t fileSize, PsfLayout& layout) {
    layout = PsfLayout();
    layout.header = header;
    layout.fileSize = fileSize;
    layout.reservedInFile = kPsfHeaderSize + uint64_t(header.reservedSize) <= fileSize;
    layout.sectionsInFile = header.TagBlockOffset() <= fileSize;
}

bool MarkerFits(const PsfLayout& layout) {
    // The first test guards the unsigned subtraction, which would wrap for an offset past the end.
    // With R = 100, P = 0 and a 120-byte file, only 4 bytes remain after offset 116, so no marker
    // fits.
    return layout.sectionsInFile && layout.fileSize - layout.header.TagBlockOffset() >= kTagMarkerSize;
}

void TakeMarker(const uint8_t* marker, PsfLayout& layout) {
    if (memcmp(marker, kTagMarker, kTagMarkerSize) != 0) {
        return;
    }
    layout.hasTagBlock = true;
    layout.tagTextOffset = layout.header.TagBlockOffset() + kTagMarkerSize;
    layout.tagTextSize = layout.fileSize - layout.tagTextOffset;
}

}  // namespace

PsfStatus ParsePsfHeader(const uint8_t* bytes, size_t size, PsfCheck check, PsfHeader& header) {
    header = PsfHeader();
    if (size < size_t(kPsfHeaderSize)) {
        return PsfStatus::Truncated;
    }
    if (memcmp(bytes, "PSF", 3) != 0) {
        return PsfStatus::NotPsf;
    }
    header.version = bytes[3];
    header.reservedSize = ReadLe32(bytes + 4);
    header.programSize = ReadLe32(bytes + 8);
    header.programCrc = ReadLe32(bytes + 12);
    // The fields are already filled here, so a NotUsf result still carries the version and sizes.
    if (check == PsfCheck::LettersAndVersion && !header.IsUsf()) {
        return PsfStatus::NotUsf;
    }
    return PsfStatus::Ok;
}

PsfStatus ParsePsfLayout(const uint8_t* bytes, size_t size, PsfCheck check, PsfLayout& layout) {
    PsfHeader header;
    PsfStatus status = ParsePsfHeader(bytes, size, check, header);
    PlaceSections(header, size, layout);
    if (status == PsfStatus::Ok && MarkerFits(layout)) {
        TakeMarker(bytes + header.TagBlockOffset(), layout);
    }
    return status;
}

PsfStatus ReadPsfLayout(FILE* file, PsfCheck check, PsfLayout& layout) {
    layout = PsfLayout();
    uint8_t bytes[kPsfHeaderSize];
    if (fseek(file, 0, SEEK_END) != 0) {
        return PsfStatus::Truncated;
    }
    long fileSize = ftell(file);
    if (fileSize < 0 || fseek(file, 0, SEEK_SET) != 0) {
        return PsfStatus::Truncated;
    }
    size_t got = fread(bytes, 1, sizeof bytes, file);
    PsfHeader header;
    PsfStatus status = ParsePsfHeader(bytes, got, check, header);
    PlaceSections(header, uint64_t(fileSize), layout);
    if (status != PsfStatus::Ok || !MarkerFits(layout)) {
        return status;
    }
    uint8_t marker[kTagMarkerSize];
    // MarkerFits has bounded the offset by a size that ftell gave as a long, so the cast loses
    // nothing.
    if (fseek(file, long(header.TagBlockOffset()), SEEK_SET) == 0 &&
        fread(marker, 1, sizeof marker, file) == sizeof marker) {
        TakeMarker(marker, layout);
    }
    return status;
}
