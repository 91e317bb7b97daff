/*
 * Loads a USF and the libraries it names into the player's ROM pages and save-state image.
 * LoadUsfFiles clears what an earlier load left, then starts LoadChainFile on the main file.
 * LoadChainFile guards the path and the chain, and LoadOneFile does the reading; the two call each
 * other once per "_lib". In one file the order is header, audio HLE lookup, tags, library, default
 * length, then the file's own sections. Any failure ends the whole load.
 */
#include "usf/UsfLoader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "machine/Memory.h"
#include "platform/DisplayError.h"
#include "player/IniFile.h"
#include "player/UsfPlayer.h"
#include "usf/TagText.h"
#include "usf/UsfLoaderFiles.h"

namespace {

// The loader reads the whole tag text; beyond this much the rest is left out
// so that a huge file cannot exhaust the process.
constexpr uint64_t kMaxLoaderTagText = 64u << 20;
constexpr size_t kChecksumPiece = 4096;
constexpr size_t kMaxPathLength = kPlayerPathSize - 1;

// State shared by every level of one load. It holds references, so it must not outlive the
// LoadUsfFiles call that made it.
struct ChainLoad {
    UsfPlayer& player;
    UsfFileSystem& files;
    UsfLoadResult& result;
    std::vector<std::string> chain;   // the files being loaded, main file first
};

// Two spellings of one file in a chain ("dir/./x", "dir/x") compare equal.
std::string ChainKey(const std::string& path) {
    ArchivePath member;
    // Archive paths are compared as they stand, since normalizing would alter their "//" and the
    // text between their bars. The key serves only for comparing; the file is opened by its
    // original path.
    if (ParseArchivePath(path, member)) return path;
    return std::filesystem::path(path).lexically_normal().string();
}

// Audio HLE for this file when the settings file's per-set table says so.
void LookUpPerSetHle(UsfPlayer& player, UsfFile& file, const PsfHeader& header, const std::string& splitPath) {
    const char* settingsFile = player.settingsFile.c_str();
    // The test comes first because the checksum reads the entire reserved section. It also moves
    // the file position, so LoadOneFile must seek again before loading the sections.
    if (IniReadInt("meta", "HLEversion", 0, settingsFile) != 1) return;
    uint32_t checksum = ReservedChecksum(file, header.reservedSize);
    std::string section = HleSectionName(splitPath, checksum);
    if (IniReadInt(section.c_str(), "useHLE", 0, settingsFile) != 0) player.useHle = 1;
}

// Length, fade, volume and the flags of one file; returns its "_lib".
std::string ApplyTags(UsfPlayer& player, const std::string& tags, UsfLoadResult& result) {
    char length[kTagValueSize];
    char fade[kTagValueSize];
    char volume[kTagValueSize];
    char value[kTagLibValueSize];
    GetTag(tags, "length", length, sizeof length);
    GetTag(tags, "fade", fade, sizeof fade);
    ApplyTagLength(player.settings, length, fade, result.length);
    GetTag(tags, "volume", volume, sizeof volume);
    ApplyTagVolume(player.settings, volume, result.volume);
    GetTag(tags, "_enablecompare", value, sizeof value);
    // Any non-empty value turns the flag on, even "0". Nothing here turns it off, so a flag set by
    // one file of the chain holds for the rest.
    if (value[0]) player.enableCompare = 1;
    GetTag(tags, "_enableFIFOfull", value, sizeof value);
    if (value[0]) player.enableFifoFull = 1;
    GetTag(tags, "_lib", value, sizeof value);
    return value;
}

// Declared ahead because LoadOneFile and LoadChainFile call each other.
int LoadChainFile(ChainLoad& load, const std::string& path);

int LoadOneFile(ChainLoad& load, const std::string& path) {
    UsfPlayer& player = load.player;
    std::string splitPath = path;
    if (HostKind == HostFoobar2000) {
        ArchivePath member;
        if (path.find('|') != std::string::npos && ParseArchivePath(path, member)) {
            player.inArchive = 1;
            splitPath = member.inner;
        } else if (path.compare(0, 5, "file:") != 0) {
            DisplayError("USF is not a regular file?\n%s", path.c_str());
            return 1;
        } else {
            // The length test keeps substr from throwing on a path shorter than the prefix. The
            // shortened path only names the settings section; Open still gets the full one.
            splitPath = path.size() > 7 ? path.substr(7) : std::string();
        }
    }
    std::unique_ptr<UsfFile> file = load.files.Open(path);
    if (!file) {
        DisplayError("Failed to open file\n%s", path.c_str());
        return 1;
    }
    uint8_t bytes[kPsfHeaderSize];
    PsfHeader header;
    if (ParsePsfHeader(bytes, file->Read(bytes, sizeof bytes), PsfCheck::LettersAndVersion, header) !=
        PsfStatus::Ok) {
        DisplayError("Not a USF file\n%s", path.c_str());
        return 1;
    }
    // Once one file has turned HLE on, the files below it need no lookup.
    if (player.settings.autoAudioHle && !player.useHle) LookUpPerSetHle(player, *file, header, splitPath);

    std::string tags;
    std::string lib;
    if (ReadTagText(*file, header, tags)) lib = ApplyTags(player, tags, load.result);
    if (!lib.empty()) {
        std::string libPath = LibraryPath(path, lib, HostKind);
        // Set before the recursion, so with several libraries the deepest one's path remains.
        if (HostKind == HostFoobar2000 && player.inArchive) player.hostPath = libPath;
        if (LoadChainFile(load, libPath) != 0) return 1;
    }
    // Reached only after the library has returned. The innermost file therefore calls this first,
    // when the tags of the whole chain have already been applied.
    ApplyDefaultLength(player.settings, load.result.length);

    // The checksum and the tag reading have moved the position; the sections start right after the
    // header.
    if (!file->Seek(kPsfHeaderSize)) {
        DisplayError("Failed to open file\n%s", path.c_str());
        return 1;
    }
    if (header.programSize != 0) {
        DisplayError("What's in code?\nYou are probably using an old format USF, download a new version.");
        return 1;
    }
    if (header.reservedSize != 0) {
        // The order matters: the save-state section is read from where the cartridge section
        // stopped.
        if (ReadCartridgeSection(*file, *player.memory) != 0) return 1;
        if (ReadSaveStateSection(*file, player.stateBuffer) != 0) return 1;
    }
    return 0;
}

// A library chain ends: one that returns to a file already in it, or that
// grows deeper than a set has any use for, is refused.
int LoadChainFile(ChainLoad& load, const std::string& path) {
    if (path.size() > kMaxPathLength) {
        DisplayError("Path is too long (more than %u characters)\n%.200s...", unsigned(kMaxPathLength),
                     path.c_str());
        return 1;
    }
    std::string key = ChainKey(path);
    if (std::find(load.chain.begin(), load.chain.end(), key) != load.chain.end()) {
        DisplayError("The library chain returns to a file already in it\n%s", path.c_str());
        return 1;
    }
    // The count excludes the file about to load: with 15 in the chain the sixteenth still loads,
    // and with 16 the next is refused.
    if (load.chain.size() >= size_t(kMaxChainFiles)) {
        DisplayError("The library chain is longer than %d files\n%s", kMaxChainFiles, path.c_str());
        return 1;
    }
    // The key stays in the chain only while its file loads, and is removed after success and
    // failure alike.
    load.chain.push_back(key);
    int result = LoadOneFile(load, path);
    load.chain.pop_back();
    return result;
}

}  // namespace

bool ReadTagText(UsfFile& file, const PsfHeader& header, std::string& text) {
    text.clear();
    uint64_t offset = header.TagBlockOffset();
    uint64_t size = file.Size();
    // An offset at or past the end means there is no tag block, which also keeps the size
    // subtraction below from wrapping.
    if (offset >= size || !file.Seek(offset)) return false;
    char marker[kTagMarkerSize];
    if (file.Read(marker, sizeof marker) != sizeof marker || memcmp(marker, kTagMarker, sizeof marker) != 0)
        return false;
    // What follows the marker: in a 120-byte file with a 5-byte marker at 100, 15 bytes of text
    // remain.
    uint64_t textSize = size - offset - kTagMarkerSize;
    if (textSize > kMaxLoaderTagText) textSize = kMaxLoaderTagText;
    text.resize(size_t(textSize));
    // Shrinks the text to the bytes really read, so a short read leaves no padding of zeros.
    text.resize(file.Read(&text[0], text.size()));
    return true;
}

uint32_t ReservedChecksum(UsfFile& file, uint32_t reservedSize) {
    uint32_t sum = 0;
    if (!file.Seek(kPsfHeaderSize)) return sum;
    uint8_t piece[kChecksumPiece];
    // Reads in pieces to keep the buffer small: 10,000 bytes go as 4096, 4096 and 1808. A short
    // read ends the sum with the bytes counted so far, without reporting an error.
    for (uint32_t left = reservedSize; left != 0;) {
        size_t want = left < sizeof piece ? left : sizeof piece;
        size_t got = file.Read(piece, want);
        for (size_t i = 0; i < got; ++i) sum += piece[i];
        if (got != want) break;
        left -= uint32_t(got);
    }
    return sum;
}

int LoadUsfFiles(UsfPlayer& player, UsfLoadResult& result) {
    if (!player.memory) {
        DisplayError("Error loading USF\nFilename: '%s'", player.path);
        return -1;
    }
    player.memory->RomSpaceSize = kRomSpaceMax;
    player.memory->FreeRomPages();
    // Allocated on the first load and kept in the player for later ones. The nothrow form returns
    // null instead of throwing, which the next test relies on.
    if (!player.stateBuffer) player.stateBuffer = new (std::nothrow) uint8_t[kStateImageBytes];
    if (!player.stateBuffer) {
        DisplayError("Not enough memory to load save state");
        return -1;
    }
    // Save-state chunks cover only parts of the image; bytes that no chunk writes must be zero,
    // not left over from an earlier load.
    memset(player.stateBuffer, 0, kStateImageBytes);

    result = UsfLoadResult();
    result.volume = player.settings.defaultVolume;
    // Loading a chain only ever sets these three to 1, so they must be cleared before it starts.
    player.useHle = 0;
    player.enableCompare = 0;
    player.enableFifoFull = 0;

    ChainLoad load{player, player.fileSystem ? *player.fileSystem : DefaultFileSystem(), result, {}};
    if (LoadChainFile(load, player.path) != 0) {
        DisplayError("Error loading USF\nFilename: '%s'", player.path);
        return -1;
    }
    return 0;
}
