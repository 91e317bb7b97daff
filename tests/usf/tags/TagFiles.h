#pragma once

#include <cstdint>
#include <string>

// Files the tag tests read and write, in a directory of their own that goes
// away with the object.
class TagFiles {
public:
    TagFiles();
    ~TagFiles();
    TagFiles(const TagFiles&) = delete;
    TagFiles& operator=(const TagFiles&) = delete;

    std::string Write(const std::string& name, const std::string& bytes) const;
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    static std::string Read(const std::string& path);

private:
    std::string dir_;
};

// The 16 header bytes of a PSF.
std::string PsfHeaderBytes(uint8_t version, uint32_t reservedSize, uint32_t programSize);

// A PSF image: header with the given version, R and P, then the reserved
// bytes (every byte value, so that a changed byte shows), the program bytes,
// and `tail` (the tag block, if any).
std::string PsfImage(uint8_t version, uint32_t reservedSize, uint32_t programSize, const std::string& tail);
