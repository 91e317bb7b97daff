/*
 * Gives a test a path in a new randomly named temp folder, so parallel runs do not collide. The
 * constructor makes only the folder; the file appears at the first Write, and the destructor
 * deletes the whole folder.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

// A file path in a folder of its own that is removed with the object.
class TempFile {
public:
    explicit TempFile(const char* name = "sondrel.ini") {
        std::random_device random;
        dir_ = std::filesystem::temp_directory_path() /
               ("sondrel-test-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / name).string();
    }
    ~TempFile() { std::filesystem::remove_all(dir_); }

    // The pointer is valid only while this object lives.
    const char* path() const { return path_.c_str(); }
    const std::filesystem::path& dir() const { return dir_; }

    void Write(const std::string& bytes) const {
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    std::string Read() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path dir_;
    std::string path_;
};
