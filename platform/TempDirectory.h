#pragma once

#include <string>

// A new, empty, private directory under the system's temporary directory,
// removed with everything in it when the object goes. Path() is empty when it
// could not be made.
class TempDirectory {
public:
    explicit TempDirectory(const char* prefix);
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};
