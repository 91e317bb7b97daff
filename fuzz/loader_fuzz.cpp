// The USF chain loader over chains of files held in memory.
//
// Input: one byte of switches, then the files of the chain separated by the
// line "\n@@next@@\n". The first file is the main file; the n-th is named
// "fN.usf" beside it, so a "_lib=f1.usf" tag in the main file reaches the
// second. Switch bit 0 selects the foobar2000 path forms, bit 1 the per-set
// audio HLE lookup.
//
// Links: usf player machine rsp platform

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "machine/Memory.h"
#include "platform/DisplayError.h"
#include "player/UsfPlayer.h"
#include "usf/UsfLoader.h"
#include "usf/UsfLoaderFiles.h"

namespace {

constexpr std::string_view kSeparator = "\n@@next@@\n";
constexpr int kMaxFiles = 20;

void Discard(const char*) {}

struct Harness {
    Harness() {
        SetErrorSink(Discard);
        player.memory = new Memory(false);
        const char* tmp = getenv("TMPDIR");
        settingsFile = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/sondrel-loader-fuzz.ini";
        if (FILE* ini = fopen(settingsFile.c_str(), "wb")) {
            fputs("[meta]\r\nHLEversion=1\r\n[main.miniusf_00000000]\r\nuseHLE=1\r\n", ini);
            fclose(ini);
        }
    }
    UsfPlayer player;
    std::string settingsFile;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    if (size < 1 || !harness.player.memory->IsReady()) return 0;
    UsfPlayer& player = harness.player;
    uint8_t switches = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    HostKind = switches & 1 ? HostFoobar2000 : HostWinamp;
    const std::string folder = HostKind == HostFoobar2000 ? "file://set/" : "set/";
    MemoryFileSystem files;
    for (int index = 0; index < kMaxFiles && !rest.empty(); ++index) {
        size_t end = rest.find(kSeparator);
        std::string_view file = rest.substr(0, end);
        std::string name = index == 0 ? "main.miniusf" : "f" + std::to_string(index) + ".usf";
        files.Add(folder + name, std::vector<uint8_t>(file.begin(), file.end()));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + kSeparator.size());
    }

    player.fileSystem = &files;
    player.settings.autoAudioHle = (switches >> 1) & 1;
    player.settingsFile = harness.settingsFile;
    snprintf(player.path, sizeof player.path, "%smain.miniusf", folder.c_str());
    UsfLoadResult result;
    LoadUsfFiles(player, result);
    if (files.OpenCount() != 0) __builtin_trap();
    return 0;
}
