// Audio capture and cartridge DMA, in bytes per second of guest data
// ("bytes" in the report): one AI buffer of 0x2000 bytes through each
// hand-off path, and one PI DMA of 64 KB from cartridge ROM.

#include <benchmark/benchmark.h>

#include <cstring>

#include "machine/CPU.h"
#include "machine/Memory.h"
#include "player/Audio.h"
#include "player/UsfPlayer.h"
#include "tests/player/audio/NullAudioOutput.h"

namespace {

constexpr uint32_t kAiBytes = 0x2000;
constexpr uint32_t kPiBytes = 0x10000;

struct Machine {
    NullAudioOutput output;
    Memory mem{false};
    UsfPlayer player;
    CPU cpu{&player, &mem};

    Machine() {
        mem.Cpu = &cpu;
        cpu.ResetRegisters();
        cpu.EventTimers.Timer = 1000000;
        cpu.EventTimers.TimerArmed[ViTimer] = 1;
        cpu.EventTimers.NextEventKind = ViTimer;
        cpu.audio->sampleRate = 44100;
        for (uint32_t i = 0; i < kAiBytes; ++i) {
            mem.N64MEM[i] = static_cast<uint8_t>(i * 13);
        }
    }
};

void BM_CaptureForCollector(benchmark::State& state) {
    Machine m;
    Audio& audio = *m.cpu.audio;
    for (auto _ : state) {
        // As if a collector had just taken everything.
        audio.WriteSamples(reinterpret_cast<const uint16_t*>(m.mem.N64MEM), kAiBytes);
        audio.pendingBytes = 0;
        audio.writeIndex = 0;
    }
    state.SetBytesProcessed(state.iterations() * kAiBytes);
}
BENCHMARK(BM_CaptureForCollector);

void BM_CaptureForPushOutput(benchmark::State& state) {
    Machine m;
    Audio& audio = *m.cpu.audio;
    audio.UsePushOutput(&m.output);
    audio.volume = 1.5;
    for (auto _ : state) {
        audio.WriteSamples(reinterpret_cast<const uint16_t*>(m.mem.N64MEM), kAiBytes);
    }
    state.SetBytesProcessed(state.iterations() * kAiBytes);
}
BENCHMARK(BM_CaptureForPushOutput);

void BM_PiDmaFromRom(benchmark::State& state) {
    Machine m;
    m.mem.RomSpaceSize = kRomSpaceMax;
    std::memset(m.mem.RomPageForWriting(0), 0x5A, kRomPageBytes);
    for (auto _ : state) {
        m.mem.WriteDeviceWord(0x04600000, 0x100000);
        m.mem.WriteDeviceWord(0x04600004, 0x10000000);
        m.mem.WriteDeviceWord(0x0460000C, kPiBytes - 1);
    }
    state.SetBytesProcessed(state.iterations() * kPiBytes);
}
BENCHMARK(BM_PiDmaFromRom);

}  // namespace
