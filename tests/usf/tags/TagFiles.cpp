/*
 * Gives the tag tests a unique temporary directory and builds PSF images byte by byte. Writing and
 * reading both use binary mode, so line feeds and NULs compare exactly. PsfImage puts sections and
 * tail after PsfHeaderBytes, which can also be used alone for a header whose sizes match no data.
 */
#include "TagFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

TagFiles::TagFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sondrel-tags-XXXXXX").string();
    // mkdtemp fills in the X characters in place, so it needs a writable buffer.
    dir_ = mkdtemp(&pattern[0]) != nullptr ? pattern : "";
    EXPECT_FALSE(dir_.empty());
}

TagFiles::~TagFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string TagFiles::Write(const std::string& name, const std::string& bytes) const {
    std::string path = Path(name);
    // The temporary stream closes at the end of this statement, so the bytes are flushed before
    // the caller opens the path.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string TagFiles::Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

namespace {

void PutLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        out += char(v >> (8 * i));
    }
}

}  // namespace

std::string PsfHeaderBytes(uint8_t version, uint32_t reservedSize, uint32_t programSize) {
    std::string out = "PSF";
    out += char(version);
    PutLe32(out, reservedSize);
    PutLe32(out, programSize);
    PutLe32(out, 0x12345678);
    return out;
}

std::string PsfImage(uint8_t version, uint32_t reservedSize, uint32_t programSize, const std::string& tail) {
    std::string out = PsfHeaderBytes(version, reservedSize, programSize);
    for (uint32_t i = 0; i < reservedSize; i++) {
        // Since 7 is odd, 256 consecutive bytes take 256 different values; a shorter section holds
        // only some of them.
        out += char(i * 7 + 3);
    }
    out.append(programSize, '\x5a');
    return out + tail;
}
