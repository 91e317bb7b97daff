#pragma once

#include <string>
#include <vector>

#include "fixtures/Bytes.h"

// A scratch directory for one test, with the files it makes, from which the
// built sondrel program is run with its own empty configuration directory.
class SondrelRun {
public:
    SondrelRun();
    ~SondrelRun();
    SondrelRun(const SondrelRun&) = delete;
    SondrelRun& operator=(const SondrelRun&) = delete;

    struct Result {
        int status = -1;
        std::string out;
        std::string err;
    };
    Result Run(const std::vector<std::string>& arguments) const;

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // Where the program looks for its settings when --settings is not given.
    std::string DefaultSettingsPath() const { return Path("config/sondrel/sondrel.ini"); }
    std::string WriteFile(const std::string& name, const std::string& bytes) const;
    static std::string ReadFile(const std::string& path);

private:
    std::string dir_;
};

// A USF with a small cartridge and save-state area and no tag block.
Bytes UntaggedUsf();

// That file with the tag text written by the tag writer.
std::string WriteTaggedUsf(const SondrelRun& run, const std::string& name, const std::string& tagText);
