#include "player/Audio.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "machine/CPU.h"
#include "machine/EventTimers.h"
#include "machine/Memory.h"
#include "platform/FpuControl.h"
#include "platform/Sleep.h"
#include "player/IniFile.h"
#include "player/Settings.h"
#include "player/UsfPlayer.h"

namespace {

constexpr int kPushBlockFrames = 576;
constexpr int kCollectedBlockFrames = 0x4000;
// Near the end of a faded track the collector gets small blocks, so that the
// end arrives with little left pending.
constexpr int kFinalBlockFrames = 512;
constexpr uint32_t kAiAddressMask = 0xFFFFF8;
constexpr uint32_t kAiLengthMask = 0x3FFF8;
constexpr uint32_t kVideoClocks[] = {48681812, 49656530, 48628316};
constexpr auto kStopPoll = std::chrono::milliseconds(10);
constexpr int kDrainPollMs = 50;

int16_t ToSample(double value) {
    if (!(value > -32768.0)) {
        return value < 0 ? -32768 : 0;  // NaN counts as silence
    }
    return value >= 32767.0 ? 32767 : static_cast<int16_t>(value);
}

}  // namespace

Audio::Audio(CPU* machine) : hostVolumePtr(&ownHostVolume), machine(machine) {
    std::memset(volumeTable, 0, sizeof(volumeTable));
    SetBlockFrames(kCollectedBlockFrames);
    AllocateRing();
}

Audio::~Audio() {
    CloseOutput();
    SetBufferState(-1);
    {
        std::unique_lock<std::mutex> lock(handOffMutex);
        handOffChanged.wait(lock, [this] { return activeTakers == 0; });
    }
    delete[] ring;
}

void Audio::UsePushOutput(AudioOutput* pushOutput) {
    output = pushOutput;
    SetBlockFrames(kPushBlockFrames);
    AllocateRing();
    dspScratch.assign(static_cast<size_t>(blockFrames) * 2 * 2, 0);
}

void Audio::SetBlockFrames(int frames) {
    blockFrames = frames;
    blockBytes = static_cast<uint32_t>(frames) * 4;
}

void Audio::AllocateRing() {
    if (output != nullptr) {
        // Whole blocks, enough for what is left of one block plus the largest
        // AI buffer, so that a block never straddles the wrap.
        ringBytes = ((kAiLengthMask + blockBytes) / blockBytes + 1) * blockBytes;
    } else {
        // Up to two blocks of floats wait for the collector, then one whole
        // AI buffer arrives as twice its size in floats.
        ringBytes = blockBytes * 2 + kAiLengthMask * 2;
    }
    delete[] ring;
    ring = new uint8_t[ringBytes]();
}

const Settings& Audio::UserSettings() const { return machine->player->settings; }

bool Audio::StopRequested() const { return machine->CPU_Action.StopRequested != 0; }

// --- AI registers ----------------------------------------------------------

uint32_t Audio::AiReadLength() {
    uint32_t* ai = machine->AiRegs;
    if (ai[AI_STATUS_REG] == 0) {
        ai[AI_LEN_REG] = 0;
    }
    return ai[AI_LEN_REG];
}

void Audio::SetFrequency(int videoSystem) {
    const uint32_t dacRate = machine->AiRegs[AI_DACRATE_REG];
    if (dacRate == lastDacRate) {
        return;
    }
    lastDacRate = dacRate;
    const bool ntsc = videoSystem < 1 || videoSystem > 2;
    const uint32_t clock = kVideoClocks[ntsc ? 0 : videoSystem];
    // In 64 bits: the divisor of the largest rate register does not wrap to 0.
    int rate = static_cast<int>(clock / (uint64_t{dacRate} + 1));
    if (ntsc && UserSettings().roundFrequency) {
        rate = (rate + 25) - ((rate + 25) % 50);
        char key[16];
        std::snprintf(key, sizeof(key), "%#04x", dacRate);
        const int chosen = IniReadInt("roundfreq", key, 0, machine->player->settingsFile.c_str());
        if (chosen != 0) {
            rate = chosen;
        }
    }
    sampleRate = rate;
}

void Audio::AiLenChanged() {
    uint32_t* ai = machine->AiRegs;
    // The game's FPU rounding mode stays loaded in the host FPU between its
    // FPU instructions; the sample and timer arithmetic must not take it on.
    const FpuRounding gameRounding = GetFpuRounding();
    if (gameRounding != FpuRounding::Nearest) {
        SetFpuRounding(FpuRounding::Nearest);
    }
    if (!trackEnded) {
        if (endTimeMs > 0 && endTimeMs < positionMs) {
            EndTrack();
        } else {
            CaptureBuffer();
        }
    }
    const int32_t cycles = static_cast<int32_t>(AudioTimerCycles(ai[AI_DACRATE_REG], ai[AI_LEN_REG]));
    if (gameRounding != FpuRounding::Nearest) {
        SetFpuRounding(gameRounding);
    }
    machine->ArmTimer(AudioTimer, cycles);
    if ((ai[AI_STATUS_REG] & AI_STATUS_BUSY) == 0) {
        ai[AI_STATUS_REG] |= AI_STATUS_BUSY;
    } else if (machine->player->enableFifoFull) {
        ai[AI_STATUS_REG] |= AI_STATUS_FULL;
    }
}

void Audio::CaptureBuffer() {
    const uint32_t address = machine->AiRegs[AI_DRAM_ADDR_REG] & kAiAddressMask;
    const uint32_t len = machine->AiRegs[AI_LEN_REG] & kAiLengthMask;
    const Memory& mem = *machine->mem;
    if (uint64_t{address} + len <= mem.RdramBytes) {
        WriteSamples(reinterpret_cast<const uint16_t*>(mem.N64MEM + address), len);
        return;
    }
    dmaScratch.assign(len / 2, 0);
    if (address < mem.RdramBytes) {
        std::memcpy(dmaScratch.data(), mem.N64MEM + address, mem.RdramBytes - address);
    }
    WriteSamples(dmaScratch.data(), len);
}

bool Audio::SkipRspWork() const { return UserSettings().fastSeek && seekTargetMs > positionMs; }

// --- Samples ---------------------------------------------------------------

void Audio::WriteSamples(const uint16_t* samples, uint32_t len) {
    if (len == 0 || trackEnded) {
        return;
    }
    if (output == nullptr && bufferState == 1) {
        // The collector owns the ring until it has taken the offered block;
        // only a machine that is being stopped goes on producing meanwhile.
        return;
    }
    if (!outputOpen) {
        StartOutput();
        if (trackEnded) {
            return;
        }
    }
    const int rate = sampleRate;
    if (rate <= 0) {
        // The rate register changed to one that gives no rate at all.
        machine->Reports.Show("Can't open output with zero samplerate\nSampleRate: %d", rate);
        EndTrack();
        return;
    }
    const double startMs = blockEndMs;
    positionMs = startMs;
    blockEndMs = startMs + len * 1000.0 / (rate * 4.0);
    if (blockEndMs < seekTargetMs) {
        if (output != nullptr) {
            output->Flush(static_cast<int>(startMs));
        }
        writeIndex = readIndex = 0;
        pendingBytes = 0;
        return;
    }
    // A buffer that can no longer be taken whole (the machine is stopping and
    // nobody collects) is dropped rather than overrun the ring.
    const uint32_t incoming = output != nullptr ? len : len * 2;
    if (pendingBytes + incoming > ringBytes) {
        return;
    }

    const bool pastFadeStart = fadeMs != 0 && static_cast<double>(endTimeMs) - fadeMs <= blockEndMs;
    const bool pastEnd = fadeMs == 0 && endTimeMs > 0 && endTimeMs <= blockEndMs;
    const bool shaped = pastFadeStart || pastEnd;
    const bool countSilence = !shaped && silenceLimit > 0;
    const double floatScale = volume / 32768.0;
    const uint32_t count = len / 2;
    for (uint32_t j = 0; j < count; ++j) {
        const int16_t s = static_cast<int16_t>(samples[j ^ 1]);
        // The collector's base value is a float: the fade scales it as
        // stored, not the wider product.
        double value = output != nullptr ? volumeTable[static_cast<uint16_t>(s)]
                                         : static_cast<float>(s * floatScale);
        if (shaped) {
            value = Faded(value, startMs + (2.0 * j) * 1000.0 / (rate * 4.0));
        }
        if (output != nullptr) {
            const int16_t stored = ToSample(value);
            std::memcpy(ring + writeIndex, &stored, sizeof(stored));
            writeIndex += sizeof(stored);
            if (static_cast<uint32_t>(writeIndex) >= ringBytes) {
                writeIndex = 0;
            }
        } else {
            reinterpret_cast<float*>(ring)[writeIndex++] = static_cast<float>(value);
        }
        if (countSilence && CountSilence(output != nullptr ? value : value * 32768.0)) {
            KeepSoundBeforeSilence(pendingBytes + (j + 1) * (incoming / count));
            EndTrack();
            return;
        }
    }
    pendingBytes += incoming;
    if (output != nullptr) {
        HandOffPush();
    } else {
        HandOffCollected();
    }
}

double Audio::Faded(double base, double timeMs) const {
    if (fadeMs == 0) {
        return timeMs >= endTimeMs ? 0 : base;
    }
    const double fadeStart = static_cast<double>(endTimeMs) - fadeMs;  // tag values: no int overflow
    if (timeMs < fadeStart) {
        return base;
    }
    if (timeMs >= endTimeMs) {
        return 0;
    }
    switch (UserSettings().fadeType) {
    case FadeLogarithmic: {
        const double K = 0.999969482421875;  // 1 - 2^-15
        const double p = (timeMs - fadeStart) / fadeMs;
        return base * (1 - std::log(1 + (std::exp(K) - 1) * p));
    }
    case FadeCosine:
        return base * (std::cos((timeMs - fadeStart) * 3.14159 / fadeMs) + 1) * 0.5;
    case FadeNone:
        return base;
    default:  // linear, also for a fade type the settings file made up
        return base * (endTimeMs - timeMs) / fadeMs;
    }
}

bool Audio::CountSilence(double level) {
    if (std::fabs(level - lastLoudSample) < 20) {
        ++silenceCount;
    } else {
        silenceCount = 0;
        lastLoudSample = level;
    }
    return silenceCount >= silenceLimit;
}

void Audio::KeepSoundBeforeSilence(uint32_t waitingBytes) {
    // The silence that ended the track is not played, not even the part still
    // waiting for the host; the sound before it, which may wait there too when
    // the silence is short next to the hand-off, is. The silence runs from the
    // sample that became the reference.
    const uint32_t frameBytes = output != nullptr ? 2 * sizeof(int16_t) : 2 * sizeof(float);
    const uint64_t silentBytes = (uint64_t{static_cast<uint32_t>(silenceCount)} + 1) * (frameBytes / 2);
    const uint64_t soundBytes = waitingBytes > silentBytes ? waitingBytes - silentBytes : 0;
    pendingBytes = static_cast<uint32_t>((soundBytes + frameBytes - 1) / frameBytes * frameBytes);
    if (output != nullptr) {
        writeIndex = static_cast<int>((readIndex + pendingBytes) % ringBytes);
        HandOffPush();
    } else {
        writeIndex = static_cast<int>(pendingBytes / sizeof(float));
    }
}

// --- Hand-off --------------------------------------------------------------

void Audio::HandOffPush() {
    while (pendingBytes >= blockBytes) {
        const bool dsp = output->DspActive();
        // Room for one block at a time: an output whose buffer is smaller
        // than what is pending would otherwise never have room.
        const int room = static_cast<int>(dsp ? blockBytes * 2 : blockBytes);
        while (output->CanWrite() < room) {
            if (StopRequested()) {
                return;
            }
            SleepMs(1);
        }
        const uint8_t* block = ring + readIndex;
        output->VisAddPcm(block, 2, 16, output->GetWrittenTime());
        if (dsp) {
            std::memcpy(dspScratch.data(), block, blockBytes);
            const int maxFrames = static_cast<int>(dspScratch.size() / 2);
            const int frames = std::clamp(output->DspProcess(dspScratch.data(), blockFrames, 16, 2, sampleRate), 0, maxFrames);
            output->Write(dspScratch.data(), frames * 4);
        } else {
            output->Write(block, static_cast<int>(blockBytes));
        }
        pendingBytes -= blockBytes;
        readIndex += static_cast<int>(blockBytes);
        if (static_cast<uint32_t>(readIndex) >= ringBytes) {
            readIndex = 0;
        }
    }
}

void Audio::HandOffCollected() {
    while (outputOpen && pendingBytes > blockBytes * 2) {
        SetBufferState(1);
        if (!WaitUntilTaken()) {
            return;
        }
    }
}

void Audio::SetBufferState(int state) {
    {
        std::lock_guard<std::mutex> lock(handOffMutex);
        bufferState = state;
    }
    handOffChanged.notify_all();
}

bool Audio::WaitUntilTaken() {
    std::unique_lock<std::mutex> lock(handOffMutex);
    while (bufferState == 1) {
        if (StopRequested()) {
            return false;
        }
        handOffChanged.wait_for(lock, kStopPoll);
    }
    return bufferState == 0;
}

bool Audio::TakeBuffer(std::vector<float>& samples) {
    std::unique_lock<std::mutex> lock(handOffMutex);
    ++activeTakers;
    // A machine whose thread has ended produces nothing more.
    while (bufferState == 0 && machine->CpuThread.IsRunning()) {
        handOffChanged.wait_for(lock, kStopPoll);
    }
    const bool ready = bufferState == 1;
    if (ready) {
        if (fadeMs != 0 && endTimeMs - 2.0 * fadeMs < blockEndMs) {
            SetBlockFrames(kFinalBlockFrames);
        }
        const float* first = reinterpret_cast<const float*>(ring);
        samples.assign(first, first + pendingBytes / sizeof(float));
        pendingBytes = 0;
        readIndex = writeIndex = 0;
        bufferState = 0;
    }
    --activeTakers;
    // Still under the lock: once it is released a waiting teardown may free
    // this object.
    handOffChanged.notify_all();
    return ready;
}

bool Audio::TakeRemainder(std::vector<float>& samples) {
    std::lock_guard<std::mutex> lock(handOffMutex);
    if (!trackEnded || pendingBytes == 0) {
        return false;
    }
    const float* first = reinterpret_cast<const float*>(ring);
    samples.assign(first, first + pendingBytes / sizeof(float));
    pendingBytes = 0;
    readIndex = writeIndex = 0;
    return true;
}

// --- Output ----------------------------------------------------------------

void Audio::StartOutput() {
    const bool opened = OpenOutput();
    outputOpen = opened ? 1 : 0;
    positionMs = 0;
    blockEndMs = 0;
    writeIndex = readIndex = 0;
    pendingBytes = 0;
    SetBufferState(0);
    BuildVolumeTable();
    const ::Settings& settings = UserSettings();
    silenceLimit = settings.detectSilence && settings.detectSilenceLength > 0 && sampleRate > 0
                       ? int64_t{sampleRate} * settings.detectSilenceLength * 2
                       : 0;
    if (!opened) {
        EndTrack();
    }
}

bool Audio::OpenOutput() {
    silenceCount = 0;
    lastLoudSample = 0;
    const int rate = sampleRate;
    if (rate <= 0) {
        machine->Reports.Show("Can't open output with zero samplerate\nSampleRate: %d", rate);
        return false;
    }
    if (output == nullptr) {
        return true;
    }
    outputLatency = output->Open(rate, 2, 16, -1, -1);
    if (outputLatency < 0) {
        machine->Reports.Show("Failed to open output plugin\nSampleRate: %d", rate);
        sampleRate = 0;
        return false;
    }
    output->SetInfo(16, rate / 1000, 2, 1);
    output->VisInit(outputLatency, rate);
    output->VisSetInfo(rate, 2);
    output->SetVolume(*hostVolumePtr);
    return true;
}

void Audio::CloseOutput() {
    if (!outputOpen) {
        return;
    }
    outputOpen = 0;
    if (output != nullptr) {
        output->Close();
        output->VisDeinit();
    }
}

void Audio::EndTrack() {
    trackEnded = 1;
    if (output == nullptr) {
        CloseOutput();
        SetBufferState(-1);
        return;
    }
    if (outputOpen) {
        while (output->IsPlaying() && !StopRequested()) {
            SleepMs(kDrainPollMs);
        }
    }
    CloseOutput();
    output->EndOfTrack();
}

void Audio::BuildVolumeTable() {
    const bool soft = UserSettings().softAmplify != 0;
    volumeTable[0] = 0;
    for (int i = 1; i < 32768; ++i) {
        double a;
        if (soft) {
            const double x = i / 32768.0;
            a = std::trunc(32768 * (1 - std::pow(1 - x, volume)));
        } else {
            a = i * volume >= 32768 ? 32767 : std::trunc(i * volume);
        }
        const int16_t level = ToSample(std::clamp(a, -32767.0, 32767.0));
        volumeTable[i] = level;
        volumeTable[65536 - i] = static_cast<int16_t>(-level);
    }
    volumeTable[0x8000] = volume < 1 ? ToSample(std::trunc(-32768 * volume)) : -32768;
}

// --- Host side -------------------------------------------------------------

void Audio::Seek(double targetMs) {
    seekTargetMs = targetMs;
    if (output != nullptr) {
        output->Flush(static_cast<int>(targetMs));
    }
}

int Audio::GetPosition() const {
    if (!outputOpen || sampleRate == 0) {
        return 0;
    }
    return output != nullptr ? output->GetOutputTime() : static_cast<int>(positionMs);
}
