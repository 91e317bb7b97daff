// The real-time factor of `sondrel render` on the demo set: seconds of audio
// written per second of wall time, the whole path from opening the tracks to
// the finished WAV files, on the interpreter. Run it with
//   bench_RenderBench --benchmark_repetitions=5
// (the default): the median of the five runs is the figure.
#include <benchmark/benchmark.h>

#include <sndfile.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli/Sondrel.h"
#include "platform/DisplayError.h"
#include "platform/TempDirectory.h"

namespace {

const char* const kDemoTracks[] = {
    "fixtures/demo/01 Bright Morning.miniusf",
    "fixtures/demo/02 Evening in A Minor.miniusf",
};

double SecondsOfSound(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return 0;
    sf_close(file);
    return info.samplerate > 0 ? double(info.frames) / info.samplerate : 0;
}

void RenderDemoSet(benchmark::State& state) {
    TempDirectory dir("sondrel-render-bench-");
    const std::string settings = dir.Path() + "/sondrel.ini";
    std::ofstream(settings).flush();
    std::vector<std::string> words = {"--settings", settings, "render", "-q", "--interpreter", "-o", dir.Path()};
    words.insert(words.end(), std::begin(kDemoTracks), std::end(kDemoTracks));
    double audioSeconds = 0;
    for (auto _ : state) {
        if (RunSondrel(words, stdout) != 0) {
            state.SkipWithError("the demo set did not render (run from the repository root)");
            return;
        }
        for (const char* track : kDemoTracks) {
            std::string name = track;
            name = name.substr(name.rfind('/') + 1);
            audioSeconds += SecondsOfSound(dir.Path() + "/" + name.substr(0, name.rfind('.')) + ".wav");
        }
    }
    state.counters["audio_s"] = benchmark::Counter(audioSeconds, benchmark::Counter::kAvgIterations);
    state.counters["realtime_factor"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}

BENCHMARK(RenderDemoSet)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(5);

}  // namespace
