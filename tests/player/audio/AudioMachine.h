#pragma once

// A machine for the audio tests: the device tests' machine with a recording
// push output, and AI buffers laid out as RDRAM holds them.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "player/Audio.h"
#include "tests/machine/devices/DeviceMachine.h"
#include "tests/player/audio/NullAudioOutput.h"

// Records what the Audio does with a push output.
class RecordingOutput : public NullAudioOutput {
public:
    int Open(int rate, int channels, int bits, int, int) override {
        ++opens;
        openedRate = rate;
        EXPECT_EQ(channels, 2);
        EXPECT_EQ(bits, 16);
        return openResult;
    }
    void Close() override { ++closes; }
    void Write(const void* data, int bytes) override {
        const int16_t* samples = static_cast<const int16_t*>(data);
        written.insert(written.end(), samples, samples + bytes / 2);
        writes.push_back(bytes);
    }
    int CanWrite() override { return room; }
    void SetVolume(int value) override { volume = value; }
    void Flush(int timeMs) override { flushes.push_back(timeMs); }
    int GetOutputTime() override { return 1234; }
    bool DspActive() override { return dspFrames != 0; }
    int DspProcess(int16_t* samples, int frames, int, int, int) override {
        // Doubles every frame, as a time stretcher may.
        for (int f = frames - 1; f >= 0; --f) {
            std::memmove(samples + 4 * f, samples + 2 * f, 4);
            std::memmove(samples + 4 * f + 2, samples + 2 * f, 4);
        }
        return dspFrames;
    }
    void EndOfTrack() override { ++ends; }

    int openResult = 10;
    int room = 1 << 30;
    int dspFrames = 0;
    int opens = 0, closes = 0, ends = 0, openedRate = 0, volume = -1;
    std::vector<int16_t> written;
    std::vector<int> writes;
    std::vector<int> flushes;
};

// The first base of AudioMachine, so that the output outlives the machine,
// whose teardown closes it.
struct RecordingOutputHolder {
    RecordingOutput output;
};

struct AudioMachine : RecordingOutputHolder, DeviceMachine {
    Audio& audio = *cpu.audio;

    explicit AudioMachine(bool push) {
        if (push) {
            audio.UsePushOutput(&output);
        }
    }

    // One AI buffer of the given samples (left, right, left, ...), 16-bit
    // unit j stored at index j ^ 1 as the machine's host-order words keep it.
    static std::vector<uint16_t> Buffer(const std::vector<int16_t>& samples) {
        std::vector<uint16_t> words(samples.size());
        for (size_t j = 0; j < samples.size(); ++j) {
            words[j ^ 1] = static_cast<uint16_t>(samples[j]);
        }
        return words;
    }
    static std::vector<uint16_t> Constant(int16_t value, size_t samples) {
        return Buffer(std::vector<int16_t>(samples, value));
    }
    void Write(const std::vector<uint16_t>& buffer) {
        audio.WriteSamples(buffer.data(), static_cast<uint32_t>(buffer.size() * 2));
    }

    // The game's side: the buffer goes to RDRAM and AI_LEN_REG is written.
    void PlayThroughAi(const std::vector<uint16_t>& buffer, uint32_t rdram = 0x10000) {
        std::memcpy(mem.N64MEM + rdram, buffer.data(), buffer.size() * 2);
        ASSERT_TRUE(mem.WriteDeviceWord(0x04500000, rdram));
        ASSERT_TRUE(mem.WriteDeviceWord(0x04500004, static_cast<uint32_t>(buffer.size() * 2)));
    }

    // Floats the collector would receive, read where they wait.
    const float* Collected() const { return reinterpret_cast<const float*>(audio.ring); }
};

// A settings file with the given lines; removed with the object.
class SettingsFile {
public:
    explicit SettingsFile(const std::string& text) : path(testing::TempDir() + "sondrel_audio_test.ini") {
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fputs(text.c_str(), file);
        std::fclose(file);
    }
    ~SettingsFile() { std::remove(path.c_str()); }
    const std::string path;
};
