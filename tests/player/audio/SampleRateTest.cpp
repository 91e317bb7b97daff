/*
 * Checks how the AI's DAC rate register becomes a sample rate, and what happens to a track whose
 * rate is zero or whose output does not open. SetFrequency combines the register, the video
 * system, the rounding setting and the settings file into audio.sampleRate. The later tests play
 * buffers through the AI registers and watch both ways out, the push output and the collector.
 */
#include <gtest/gtest.h>

#include "tests/player/audio/AudioMachine.h"

namespace {

TEST(SampleRate, FromTheDacRateWithRoundingAndOverrides) {
    struct Case {
        uint32_t dacRate;
        int videoSystem;
        int roundFrequency;
        const char* settingsFile;
        int rate;
    };
    // The divisor is the register plus one: 0x3E7 divides by 1000 and 1103 by 1104, so 48681 *
    // 1000 / 1104 gives 44095. Fractions are cut off, and rounding then goes to the nearest
    // hundred, 44095 to 44100.
    const Case cases[] = {
        {0x3E7, 0, 0, nullptr, 48681},
        {0x3E7, 0, 1, nullptr, 48700},
        {0x3E7, 0, 1, "[roundfreq]\r\n0x3e7=44100\r\n", 44100},
        {0x3E7, 0, 1, "[roundfreq]\r\n0x3e8=32000\r\n", 48700},  // another rate's key
        {0x3E7, 0, 1, "[other]\r\n0x3e7=32000\r\n", 48700},      // another section
        {0x3E7, 0, 0, "[roundfreq]\r\n0x3e7=44100\r\n", 48681},  // overrides need rounding
        {1103, 0, 0, nullptr, 44095},
        {1103, 0, 1, nullptr, 44100},
        {0x3E7, 1, 1, nullptr, 49656},  // only NTSC rates are rounded
        {0x3E7, 2, 0, nullptr, 48628},
        {0x01, 0, 1, nullptr, 24340900},
        {0xFFFFFFFF, 0, 0, nullptr, 0},  // the divisor 2^32 must not wrap to 0
    };
    for (const Case& c : cases) {
        // Neighbouring rows share a register value, and an unchanged register keeps its old rate,
        // so each row needs a new machine.
        AudioMachine m(false);
        // Declared outside the if, because the file is removed with its object and must still
        // exist when SetFrequency runs.
        std::unique_ptr<SettingsFile> file;
        if (c.settingsFile != nullptr) {
            file = std::make_unique<SettingsFile>(c.settingsFile);
            m.player.settingsFile = file->path;
        }
        m.player.settings.roundFrequency = c.roundFrequency;
        m.cpu.AiRegs[AI_DACRATE_REG] = c.dacRate;
        m.audio.SetFrequency(c.videoSystem);
        EXPECT_EQ(m.audio.sampleRate, c.rate) << std::hex << c.dacRate << " " << c.roundFrequency;
    }
}

TEST(SampleRate, UnchangedRateRegisterKeepsTheRate) {
    AudioMachine m(false);
    m.cpu.AiRegs[AI_DACRATE_REG] = 1103;
    m.audio.SetFrequency(0);
    m.player.settings.roundFrequency = 1;
    m.audio.SetFrequency(0);
    // Computing the rate again with rounding on would have given 44100.
    EXPECT_EQ(m.audio.sampleRate, 44095);
    m.cpu.AiRegs[AI_DACRATE_REG] = 0x3E7;
    m.audio.SetFrequency(0);
    EXPECT_EQ(m.audio.sampleRate, 48700);
}

TEST(SampleRate, ZeroRateShowsOnceAndProducesNothing) {
    for (const bool push : {true, false}) {
        AudioMachine m(push);
        ErrorCapture shown;
        ASSERT_TRUE(m.mem.WriteDeviceWord(0x04500010, 0xFFFFFFFF));
        for (int i = 0; i < 3; ++i) {
            m.PlayThroughAi(AudioMachine::Constant(1000, 1024));
        }
        EXPECT_EQ(shown.Messages(), (std::vector<std::string>{"Can't open output with zero samplerate\nSampleRate: 0"}));
        EXPECT_EQ(m.audio.pendingBytes, 0u);
        EXPECT_EQ(m.audio.outputOpen, 0);
        if (push) {
            EXPECT_EQ(m.output.opens, 0);
            EXPECT_TRUE(m.output.written.empty());
            EXPECT_EQ(m.output.ends, 1);
        } else {
            EXPECT_EQ(m.audio.bufferState, -1);
            std::vector<float> samples;
            EXPECT_FALSE(m.audio.TakeBuffer(samples));
        }
        // The game still sees its buffers accepted and timed.
        EXPECT_EQ(m.cpu.AiRegs[AI_STATUS_REG], AI_STATUS_BUSY);
    }
}

TEST(SampleRate, FailedOutputOpenEndsTheTrack) {
    AudioMachine m(true);
    ErrorCapture shown;
    m.output.openResult = -1;
    m.audio.sampleRate = 22050;
    m.PlayThroughAi(AudioMachine::Constant(1000, 1024));
    m.PlayThroughAi(AudioMachine::Constant(1000, 1024));
    EXPECT_EQ(shown.Messages(), (std::vector<std::string>{"Failed to open output plugin\nSampleRate: 22050"}));
    // The second buffer must not try to open the output again.
    EXPECT_EQ(m.output.opens, 1);
    EXPECT_EQ(m.output.closes, 0) << "an output that did not open is not closed";
    EXPECT_EQ(m.output.ends, 1);
    EXPECT_TRUE(m.output.written.empty());
}

}  // namespace
