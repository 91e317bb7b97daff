// Paths of a USF chain: where a library lies relative to the file that names
// it, in each host's form, and the names of the per-set settings sections.

#include <cstdio>
#include <cstdlib>

#include "player/UsfPlayer.h"
#include "usf/UsfLoader.h"

namespace {

constexpr char kArchivePrefix[] = "unpack://";
// sizeof counts the terminating NUL, hence the subtraction.
constexpr size_t kArchivePrefixLength = sizeof kArchivePrefix - 1;
constexpr char kFilePrefix[] = "file://";
constexpr size_t kFilePrefixLength = sizeof kFilePrefix - 1;

}  // namespace

// Cuts after the last separator and then at the last dot of the file name: "dir/a.b.usf" gives
// "dir/", "a.b" and ".usf". Joining the three parts restores the path. Without a dot, substr with
// npos takes the whole name.
SplitPath SplitFilePath(const std::string& path) {
    SplitPath split;
    size_t separator = path.find_last_of("/\\");
    size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    split.directory = path.substr(0, nameStart);
    std::string file = path.substr(nameStart);
    size_t dot = file.rfind('.');
    split.name = file.substr(0, dot);
    if (dot != std::string::npos) split.extension = file.substr(dot);
    return split;
}

std::string HleSectionName(const std::string& path, uint32_t checksum) {
    SplitPath split = SplitFilePath(path);
    char sum[16];
    // For "set/a.usf" and checksum 0x1234 the section is "a.usf_00001234"; the directory plays no
    // part.
    snprintf(sum, sizeof sum, "_%08x", unsigned(checksum));
    return split.name + split.extension + sum;
}

bool ParseArchivePath(const std::string& path, ArchivePath& parsed) {
    if (path.compare(0, kArchivePrefixLength, kArchivePrefix) != 0) return false;
    size_t typeEnd = path.find('|', kArchivePrefixLength);
    if (typeEnd == std::string::npos) return false;
    size_t lengthStart = typeEnd + 1;
    size_t lengthEnd = path.find('|', lengthStart);
    if (lengthEnd == std::string::npos || lengthEnd == lengthStart) return false;
    size_t archiveLength = 0;
    for (size_t i = lengthStart; i < lengthEnd; ++i) {
        // Stopping once the number exceeds the path's size keeps a long run of digits from
        // overflowing the multiplication.
        if (path[i] < '0' || path[i] > '9' || archiveLength > path.size()) return false;
        archiveLength = archiveLength * 10 + size_t(path[i] - '0');
    }
    size_t archiveStart = lengthEnd + 1;
    // archiveStart is at most path.size(), so the subtraction cannot wrap. Checking the length
    // first also keeps the sum in the next test from overflowing.
    if (archiveLength > path.size() - archiveStart || archiveStart + archiveLength >= path.size() ||
        path[archiveStart + archiveLength] != '|')
        return false;
    parsed.type = path.substr(kArchivePrefixLength, typeEnd - kArchivePrefixLength);
    parsed.archive = path.substr(archiveStart, archiveLength);
    parsed.inner = path.substr(archiveStart + archiveLength + 1);
    return true;
}

std::string FormatArchivePath(const ArchivePath& path) {
    // The length is taken from the archive name itself, so it stays right when a caller changes
    // that field.
    return kArchivePrefix + path.type + "|" + std::to_string(path.archive.size()) + "|" + path.archive + "|" +
           path.inner;
}

std::string LibraryPath(const std::string& path, const std::string& lib, int hostKind) {
    if (hostKind != HostFoobar2000) return SplitFilePath(path).directory + lib;
    ArchivePath member;
    if (path.find('|') != std::string::npos && ParseArchivePath(path, member)) {
        std::string extension = SplitFilePath(member.archive).extension;
        // The type is taken anew from the archive's extension without its dot, "a.zip" giving
        // "zip", and replaces the one parsed from the path.
        member.type = extension.empty() ? std::string() : extension.substr(1);
        member.inner = SplitFilePath(member.inner).directory + lib;
        return FormatArchivePath(member);
    }
    std::string plain = path.size() > kFilePrefixLength ? path.substr(kFilePrefixLength) : std::string();
    return kFilePrefix + SplitFilePath(plain).directory + lib;
}
