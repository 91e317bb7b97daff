/*
 * Creates a uniquely named directory on construction and deletes its tree on destruction; an empty
 * path_ marks failure and leaves the destructor nothing to do.
 */
#include "platform/TempDirectory.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>
#include <vector>

TempDirectory::TempDirectory(const char* prefix) {
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (ec) return;
    std::string pattern = base + "/" + prefix + "XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data()) != nullptr) path_ = name.data();
}

TempDirectory::~TempDirectory() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}
