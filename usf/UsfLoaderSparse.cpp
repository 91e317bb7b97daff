// The sparse sections of a USF's reserved section: the cartridge chunks and
// the save-state chunks, each a magic word then (length, offset, data) until
// a length of 0. Chunks are copied as they stand: files carry the machine's
// memory in the host-word order the storage blocks keep.

#include <cstring>

#include "machine/Memory.h"
#include "platform/DisplayError.h"
#include "player/UsfPlayer.h"
#include "usf/UsfLoader.h"
#include "usf/UsfLoaderFiles.h"

namespace {

constexpr uint32_t kSparseMagic = 0x34365253;   // "SR64" read as a little-endian word

bool ReadWord(UsfFile& file, uint32_t& value) {
    uint8_t bytes[4];
    if (file.Read(bytes, sizeof bytes) != sizeof bytes) return false;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

void SectionEndsEarly() { DisplayError("Sparse section ends inside a chunk header"); }

void ShortChunk(uint32_t length) { DisplayError("Failed to copy sparse to memory\nlen=%08x", length); }

// Reads the chunks after the magic, handing each to `copy` (which returns
// false after showing its failure).
template <typename Copy>
int ReadChunks(UsfFile& file, Copy copy) {
    uint32_t length;
    if (!ReadWord(file, length)) {
        SectionEndsEarly();
        return 1;
    }
    while (length != 0) {
        uint32_t offset;
        if (!ReadWord(file, offset)) {
            SectionEndsEarly();
            return 1;
        }
        if (!copy(offset, length)) return 1;
        if (!ReadWord(file, length)) {
            SectionEndsEarly();
            return 1;
        }
    }
    return 0;
}

}  // namespace

int ReadCartridgeSection(UsfFile& file, Memory& memory) {
    uint32_t magic;
    if (!ReadWord(file, magic)) return 1;
    if (magic == 0) return 0;
    if (magic != kSparseMagic) return 1;
    return ReadChunks(file, [&](uint32_t offset, uint32_t length) {
        if (uint64_t(offset) + length > kRomSpaceMax) {
            DisplayError("Cartridge chunk reaches beyond 64 MB of cartridge\noffset=%08x len=%08x", offset, length);
            return false;
        }
        // Pieces never cross a page boundary.
        for (uint32_t remaining = length; remaining != 0;) {
            uint32_t inPage = offset & (kRomPageBytes - 1);
            uint32_t piece = remaining < kRomPageBytes - inPage ? remaining : kRomPageBytes - inPage;
            uint8_t* page = memory.RomPageForWriting(offset);
            if (!page) {
                DisplayError("Failed to load ROM page %i", int(offset / kRomPageBytes));
                return false;
            }
            if (file.Read(page + inPage, piece) != piece) {
                ShortChunk(length);
                return false;
            }
            offset += piece;
            remaining -= piece;
        }
        return true;
    });
}

int ReadSaveStateSection(UsfFile& file, uint8_t* stateBuffer) {
    uint32_t magic;
    if (!ReadWord(file, magic) || (magic != 0 && magic != kSparseMagic)) {
        DisplayError("Bad sparse ROM");
        return 1;
    }
    if (magic == 0) return 0;
    return ReadChunks(file, [&](uint32_t offset, uint32_t length) {
        if (uint64_t(offset) + length > kStateImageBytes) {
            DisplayError("Save-state chunk reaches beyond the %u-byte save-state image\noffset=%08x len=%08x",
                         unsigned(kStateImageBytes), offset, length);
            return false;
        }
        if (file.Read(stateBuffer + offset, length) != length) {
            ShortChunk(length);
            return false;
        }
        return true;
    });
}
