#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One file of a USF chain, open for reading.
class UsfFile {
public:
    virtual ~UsfFile() = default;
    // Bytes read: fewer than asked at the end of the file or on an error.
    virtual size_t Read(void* buffer, size_t bytes) = 0;
    virtual bool Seek(uint64_t offset) = 0;
    virtual uint64_t Size() = 0;
};

// How the loader reaches the files of a chain; hosts with a file system of
// their own (archives, abortable reads) bind it here.
class UsfFileSystem {
public:
    virtual ~UsfFileSystem() = default;
    // Null when the file cannot be opened.
    virtual std::unique_ptr<UsfFile> Open(const std::string& path) = 0;
};

// Plain files through the C library; a leading "file://" is dropped.
class StdioFileSystem : public UsfFileSystem {
public:
    std::unique_ptr<UsfFile> Open(const std::string& path) override;
};

// Files held in memory, by path: for tests and for fuzzing.
class MemoryFileSystem : public UsfFileSystem {
public:
    void Add(const std::string& path, std::vector<uint8_t> bytes) { files_[path] = std::move(bytes); }
    std::unique_ptr<UsfFile> Open(const std::string& path) override;
    // How many files are open now; the loader must leave none open.
    int OpenCount() const { return *openCount_; }

private:
    std::map<std::string, std::vector<uint8_t>> files_;
    std::shared_ptr<int> openCount_ = std::make_shared<int>(0);
};

// The file system a player uses when its host gave none.
UsfFileSystem& DefaultFileSystem();
