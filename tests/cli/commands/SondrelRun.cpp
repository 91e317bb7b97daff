/*
 * Runs the built program through a shell for the command tests and returns its exit status,
 * standard output and standard error. The constructor makes the scratch directory that Run and
 * WriteFile share, and the destructor removes it. The free functions at the end build the USF
 * files that the tests feed in.
 */
#include "SondrelRun.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "fixtures/UsfFileBuilder.h"
#include "usf/TagBlock.h"

namespace {

// Inside single quotes the shell changes nothing, so only a quote itself needs care: it closes the
// string, adds an escaped quote and opens the string again, turning a'b into 'a'\''b'.
std::string Quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

SondrelRun::SondrelRun() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sondrel-cli-XXXXXX").string();
    // mkdtemp writes the final name over the X's in pattern.
    dir_ = mkdtemp(&pattern[0]) != nullptr ? pattern : "";
    EXPECT_FALSE(dir_.empty());
    std::filesystem::create_directories(Path("config"));
    std::filesystem::create_directories(Path("home"));
}

SondrelRun::~SondrelRun() {
    // Given an error code, remove_all reports a failed removal there instead of throwing out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

SondrelRun::Result SondrelRun::Run(const std::vector<std::string>& arguments) const {
    std::string command = "env XDG_CONFIG_HOME=" + Quote(Path("config")) + " HOME=" + Quote(Path("home")) + " " +
                          Quote(SONDREL_EXE);
    for (const std::string& argument : arguments) {
        command += " " + Quote(argument);
    }
    // popen hands back standard output only, so standard error goes to a file, read once pclose
    // has waited for the command to end.
    command += " 2>" + Quote(Path("stderr"));
    Result result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return result;
    }
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        result.out.append(chunk, got);
    }
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = ReadFile(Path("stderr"));
    return result;
}

std::string SondrelRun::WriteFile(const std::string& name, const std::string& bytes) const {
    std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string SondrelRun::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

Bytes UntaggedUsf() {
    UsfFileBuilder builder;
    builder.AddCartridgeChunk(0, Bytes{0x80, 0x37, 0x12, 0x40, 0x00, 0x01, 0xfe, 0xff});
    builder.AddStateChunk(0x40, Bytes{0xde, 0xad, 0xbe, 0xef});
    return builder.Build();
}

std::string WriteTaggedUsf(const SondrelRun& run, const std::string& name, const std::string& tagText) {
    Bytes usf = UntaggedUsf();
    std::string path = run.WriteFile(name, std::string(usf.begin(), usf.end()));
    EXPECT_EQ(WriteTagBlock(path.c_str(), TagHost::Winamp, tagText), TagStatus::Ok);
    return path;
}
