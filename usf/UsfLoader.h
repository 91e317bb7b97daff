#pragma once

#include <cstdint>
#include <string>

#include "player/UsfPlayerLength.h"
#include "usf/PsfFile.h"

class Memory;
class UsfFile;
class UsfPlayer;

// Loading a USF and its chain of libraries into the ROM pages and the
// save-state image. Each library is loaded before the file that names it, so
// where both carry bytes for one address the including file's bytes win; the
// library's tags are applied after the including file's, so its length, fade
// and volume win.

constexpr int kMaxChainFiles = 16;
constexpr int kMaxLibValue = 258;                // characters of a "_lib" value

// What a load leaves for the machine's Audio.
struct UsfLoadResult {
    TrackLength length;
    double volume = 1.0;
};

// Every step of UsfPlayer::LoadUsf that does not touch the machine's Audio:
// empties the ROM pages, fills a zeroed stateBuffer, resets and sets the tag
// flags and useHle, and loads the chain from player.path. 0 on success, -1
// after the failure has been shown.
int LoadUsfFiles(UsfPlayer& player, UsfLoadResult& result);

// The sparse sections of the reserved section, read from the file's current
// position. 0 on success, 1 after a failure (shown, except for a cartridge
// section with a bad magic).
int ReadCartridgeSection(UsfFile& file, Memory& memory);
int ReadSaveStateSection(UsfFile& file, uint8_t* stateBuffer);

// The tag text of a file whose header has been read: true when "[TAG]"
// stands at 16 + R + P; the text is everything after it.
bool ReadTagText(UsfFile& file, const PsfHeader& header, std::string& text);

// The unsigned sum, wrapping, of the reserved section's bytes (those the file
// holds).
uint32_t ReservedChecksum(UsfFile& file, uint32_t reservedSize);

// The settings-file section that chooses audio HLE for one file of a set:
// file name, extension with its dot, "_", the checksum in 8 hex digits.
std::string HleSectionName(const std::string& path, uint32_t checksum);

// A path split into what precedes the file name (drive and directory, with
// its final separator) and the name itself; "/" and "\" both separate.
struct SplitPath {
    std::string directory;
    std::string name;        // without extension
    std::string extension;   // with its dot, or ""
};
SplitPath SplitFilePath(const std::string& path);

// An archive member path of the host, "unpack://TYPE|N|ARCHIVE|INNER" with N
// the length of ARCHIVE in decimal digits.
struct ArchivePath {
    std::string type;
    std::string archive;
    std::string inner;
};
bool ParseArchivePath(const std::string& path, ArchivePath& parsed);
std::string FormatArchivePath(const ArchivePath& path);

// The path of the library `lib` named by the file at `path`, in the form the
// host opens: beside the file, inside the same archive, or with "file://".
std::string LibraryPath(const std::string& path, const std::string& lib, int hostKind);
