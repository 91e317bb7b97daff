/*
 * Provides the two file systems the loader can read from: C library files and byte arrays held in
 * memory. Each Open returns a UsfFile that the caller owns, or null when the path cannot be
 * opened. Destroying that object closes the C file or lowers the count of open memory files.
 */
#include "usf/UsfLoaderFiles.h"

#include <climits>
#include <cstring>

namespace {

class StdioFile : public UsfFile {
public:
    explicit StdioFile(FILE* file) : file_(file, &fclose) {}

    size_t Read(void* buffer, size_t bytes) override { return fread(buffer, 1, bytes, file_.get()); }

    bool Seek(uint64_t offset) override {
        // fseek takes a long, which has 32 bits on Windows; a larger offset is refused because the
        // cast would change it.
        return offset <= uint64_t(LONG_MAX) && fseek(file_.get(), long(offset), SEEK_SET) == 0;
    }

    // Measures by seeking to the end and then restores the position, so a caller may ask in the
    // middle of reading. Failures count as size 0.
    uint64_t Size() override {
        long position = ftell(file_.get());
        if (position < 0 || fseek(file_.get(), 0, SEEK_END) != 0) return 0;
        long size = ftell(file_.get());
        fseek(file_.get(), position, SEEK_SET);
        return size < 0 ? 0 : uint64_t(size);
    }

private:
    std::unique_ptr<FILE, decltype(&fclose)> file_;
};

class MemoryFile : public UsfFile {
public:
    // Keeps a reference to the bytes, not a copy, so the stored entry must outlive the open file
    // and stay unchanged.
    MemoryFile(const std::vector<uint8_t>& bytes, std::shared_ptr<int> openCount)
        : bytes_(bytes), openCount_(std::move(openCount)) {
        ++*openCount_;
    }
    ~MemoryFile() override { --*openCount_; }

    size_t Read(void* buffer, size_t bytes) override {
        // Seek accepts any offset, so a position past the end must give 0 here rather than a
        // wrapped difference. With 10 bytes and position 8, a request for 4 returns 2.
        size_t left = position_ < bytes_.size() ? bytes_.size() - size_t(position_) : 0;
        size_t count = bytes < left ? bytes : left;
        if (count) memcpy(buffer, bytes_.data() + position_, count);
        position_ += count;
        return count;
    }

    bool Seek(uint64_t offset) override {
        position_ = offset;
        return true;
    }

    uint64_t Size() override { return bytes_.size(); }

private:
    const std::vector<uint8_t>& bytes_;
    std::shared_ptr<int> openCount_;
    uint64_t position_ = 0;
};

}  // namespace

std::unique_ptr<UsfFile> StdioFileSystem::Open(const std::string& path) {
    const char* name = path.compare(0, 7, "file://") == 0 ? path.c_str() + 7 : path.c_str();
    FILE* file = fopen(name, "rb");
    if (!file) return nullptr;
    return std::make_unique<StdioFile>(file);
}

std::unique_ptr<UsfFile> MemoryFileSystem::Open(const std::string& path) {
    auto found = files_.find(path);
    if (found == files_.end()) return nullptr;
    return std::make_unique<MemoryFile>(found->second, openCount_);
}

UsfFileSystem& DefaultFileSystem() {
    // Created on the first call and shared by every caller after that.
    static StdioFileSystem files;
    return files;
}
