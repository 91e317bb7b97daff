/*
 * Reads and rewrites the tag text at the end of a PSF file for two hosts with different rules.
 * Both directions open the file, get its layout and turn a header failure into a TagStatus before
 * touching the text. Reading cuts the text to a limit; writing copies the bytes to keep into a
 * replacement file, appends the new text and then commits. The overloads without a host wrap the
 * Winamp case and reduce the status to 0 or -1.
 */
#include "usf/TagBlock.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/FileReplacement.h"
#include "usf/PsfFile.h"

namespace {

PsfCheck CheckFor(TagHost host) {
    return host == TagHost::Winamp ? PsfCheck::Letters : PsfCheck::LettersAndVersion;
}

TagStatus FromPsf(PsfStatus status) {
    switch (status) {
    case PsfStatus::Ok:
        return TagStatus::Ok;
    case PsfStatus::NotUsf:
        return TagStatus::NotUsf;
    case PsfStatus::Truncated:
    case PsfStatus::NotPsf:
        break;
    }
    return TagStatus::NotPsf;
}

// Expects a layout without a tag block. NoTagBlock also covers a file whose sections fit but leave
// too few bytes after them for the marker.
TagStatus Absent(const PsfLayout& layout) {
    return layout.sectionsInFile ? TagStatus::NoTagBlock : TagStatus::OutsideFile;
}

// Owns the handle, so every early return in the functions below closes it; copying is deleted
// because two owners would close it twice.
class OpenFile {
public:
    explicit OpenFile(const char* path) : file_(fopen(path, "rb")) {}
    ~OpenFile() {
        if (file_ != nullptr) {
            fclose(file_);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    FILE* get() const { return file_; }

private:
    FILE* file_;
};

bool CopyBytes(FILE* from, FILE* to, uint64_t count) {
    std::vector<char> chunk(1 << 16);
    // Reading the layout leaves the position anywhere, so the copy rewinds first. A count of
    // 70,000 then goes as 65,536 and 4,464 bytes; a source that ends early fails the copy.
    if (fseek(from, 0, SEEK_SET) != 0) {
        return false;
    }
    while (count > 0) {
        size_t want = count < chunk.size() ? size_t(count) : chunk.size();
        if (fread(chunk.data(), 1, want, from) != want || fwrite(chunk.data(), 1, want, to) != want) {
            return false;
        }
        count -= want;
    }
    return true;
}

}  // namespace

const char* TagStatusText(TagStatus status) {
    switch (status) {
    case TagStatus::Ok:
        return "no error";
    case TagStatus::OpenFailed:
        return "the file cannot be opened";
    case TagStatus::NotPsf:
        return "not a PSF file";
    case TagStatus::NotUsf:
        return "not a USF file";
    case TagStatus::NoTagBlock:
        return "the file has no tag block";
    case TagStatus::OutsideFile:
        return "the header places the tag block beyond the end of the file";
    case TagStatus::TooLarge:
        return "the tag text does not fit in memory";
    case TagStatus::WriteFailed:
        return "the file could not be rewritten (left as it was)";
    }
    return "unknown error";
}

TagStatus ReadTagBlock(const char* path, TagHost host, std::string& text, size_t maxBytes,
                       TagBlockInfo* info) {
    text.clear();
    if (info != nullptr) {
        *info = TagBlockInfo();
    }
    OpenFile file(path);
    if (file.get() == nullptr) {
        return TagStatus::OpenFailed;
    }
    PsfLayout layout;
    TagStatus status = FromPsf(ReadPsfLayout(file.get(), CheckFor(host), layout));
    if (status != TagStatus::Ok) {
        return status;
    }
    if (!layout.hasTagBlock) {
        status = Absent(layout);
        // Only NoTagBlock is softened to Ok; OutsideFile still reaches the foobar2000 host. Either
        // way info keeps present = false.
        return host == TagHost::Foobar2000 && status == TagStatus::NoTagBlock ? TagStatus::Ok : status;
    }
    if (info != nullptr) {
        info->present = true;
        info->fullSize = size_t(layout.tagTextSize);
    }
    // A 60,000-byte text with a limit of 50,000 gives want = 50,000, while fullSize stays 60,000
    // and so reveals the cut.
    size_t want = layout.tagTextSize < maxBytes ? size_t(layout.tagTextSize) : maxBytes;
    try {
        text.resize(want);
    } catch (const std::bad_alloc&) {
        return TagStatus::TooLarge;
    } catch (const std::length_error&) {
        return TagStatus::TooLarge;
    }
    if (fseek(file.get(), long(layout.tagTextOffset), SEEK_SET) != 0) {
        text.clear();
        return TagStatus::OpenFailed;
    }
    // A short read shrinks the text to the bytes that arrived.
    text.resize(fread(&text[0], 1, want, file.get()));
    return TagStatus::Ok;
}

int ReadTagBlock(const char* path, char* buffer) {
    // Clearing first leaves an empty string behind on failure and zeros after the copied text on
    // success.
    memset(buffer, 0, kTagBufferSize);
    std::string text;
    if (ReadTagBlock(path, TagHost::Winamp, text, kTagTextMax) != TagStatus::Ok) {
        return -1;
    }
    // The buffer goes to code that takes it as zero-terminated text; a NUL
    // byte, whitespace to the tag grammar, becomes a space so that the lines
    // after it are not lost (above all when the text is written back).
    std::replace(text.begin(), text.end(), '\0', ' ');
    memcpy(buffer, text.data(), text.size());
    return 0;
}

TagStatus WriteTagBlock(const char* path, TagHost host, std::string_view text) {
    OpenFile original(path);
    if (original.get() == nullptr) {
        return TagStatus::OpenFailed;
    }
    PsfLayout layout;
    TagStatus status = FromPsf(ReadPsfLayout(original.get(), CheckFor(host), layout));
    if (status != TagStatus::Ok) {
        return status;
    }
    // The Winamp writer gives any file whose sections lie inside it a tag
    // block; the foobar2000 writer keeps the existing marker and writes only
    // over an existing block.
    uint64_t keep = layout.header.TagBlockOffset();
    if (host == TagHost::Foobar2000) {
        if (!layout.hasTagBlock) {
            return Absent(layout);
        }
        // With R = 100 and P = 0, foobar2000 keeps 121 bytes, the old marker included, while
        // Winamp keeps 116 and writes the marker itself. Whatever followed in the old file is not
        // copied.
        keep += kTagMarkerSize;
    } else if (!layout.sectionsInFile) {
        return TagStatus::OutsideFile;
    }
    FileReplacement replacement(path);
    FILE* out = replacement.File();
    if (out == nullptr || !CopyBytes(original.get(), out, keep)) {
        return TagStatus::WriteFailed;
    }
    bool written = (host == TagHost::Foobar2000 || fwrite(kTagMarker, 1, kTagMarkerSize, out) == size_t(kTagMarkerSize)) &&
                   fwrite(text.data(), 1, text.size(), out) == text.size();
    // Commit runs only after complete writes, since && stops at the first failure.
    return written && replacement.Commit() ? TagStatus::Ok : TagStatus::WriteFailed;
}

// The text ends at its first NUL byte, because the pointer becomes a string_view in this call.
int WriteTagBlock(const char* path, const char* text) {
    return WriteTagBlock(path, TagHost::Winamp, text) == TagStatus::Ok ? 0 : -1;
}
