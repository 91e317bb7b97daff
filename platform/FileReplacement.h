#pragma once

#include <cstdio>
#include <string>

// A new version of a file, written to a temporary file in the same directory
// and moved over the original only when it is complete, so that a failed
// write never leaves a half-written file. The original's permissions (and its
// owner, where the process may set it) carry over; a symbolic link is followed
// and its target replaced. Hard links to the original keep the old version.
class FileReplacement {
public:
    explicit FileReplacement(const char* path);
    ~FileReplacement();    // discards the new version unless committed
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Where to write the new version; null when it could not be created.
    FILE* File() const { return file_; }

    // Flushes the new version to disk and moves it over the original.
    // False (the original untouched) when any write or the move failed.
    bool Commit();

private:
    std::string target_;
    std::string tempPath_;
    FILE* file_ = nullptr;
};
