/*
 * Writes a file's new version beside it and swaps it in by rename. The constructor opens the
 * temporary file, the caller writes through File(), and Commit flushes, carries over owner and
 * mode, syncs and renames; the destructor removes a version that was not committed.
 */
#include "platform/FileReplacement.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

FileReplacement::FileReplacement(const char* path) : target_(path) {
    char resolved[PATH_MAX];
    if (realpath(path, resolved) != nullptr) {
        target_ = resolved;
    }
    // Staying in the target's directory keeps both names on one filesystem, which rename requires.
    std::string pattern = target_ + ".XXXXXX";
    int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
        return;
    }
    tempPath_ = pattern;
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        close(fd);
        unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

FileReplacement::~FileReplacement() {
    if (file_ != nullptr) {
        fclose(file_);
    }
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
    }
}

bool FileReplacement::Commit() {
    if (file_ == nullptr) {
        return false;
    }
    bool ok = fflush(file_) == 0 && !ferror(file_);
    int fd = fileno(file_);
    struct stat original;
    if (ok && stat(target_.c_str(), &original) == 0) {
        // Only the owner and root may keep the owner; for anyone else with
        // write access the new version becomes theirs, which is no reason to
        // refuse the write.
        bool ownerKept = fchown(fd, original.st_uid, original.st_gid) == 0;
        static_cast<void>(ownerKept);
        // The mode is set after the owner, because fchown can clear the set-user-ID and
        // set-group-ID bits.
        ok = fchmod(fd, original.st_mode & 07777) == 0;
    }
    ok = ok && fsync(fd) == 0;
    // fclose stands first so that the stream is closed even after an earlier failure.
    ok = (fclose(file_) == 0) && ok;
    file_ = nullptr;
    if (ok && rename(tempPath_.c_str(), target_.c_str()) == 0) {
        tempPath_.clear();
        return true;
    }
    return false;
}
