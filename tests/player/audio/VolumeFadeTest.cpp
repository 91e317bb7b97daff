/*
 * Follows 16-bit samples from an AI buffer through capture, volume, fade, end of track, seek and
 * silence detection to the push output or the collector's ring. A test sets the machine's settings
 * and rate first, then feeds buffers, either straight through Write or through the AI registers
 * with PlayThroughAi, and compares what came out. Time is counted in samples, so at kRate an index
 * in the output tells the moment it plays. The push output receives whole blocks of kBlockSamples,
 * which is why expected sizes are rounded down to a multiple of it, while the ring holds every
 * float that waits.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <utility>

#include "tests/player/audio/AudioMachine.h"

namespace {

constexpr int kRate = 8000;               // one 16-bit sample every 1/16 ms
// 8000 frames a second, two samples a frame, a tenth of a second.
constexpr size_t kSamplesPer100Ms = 1600;
constexpr size_t kBlockSamples = 576 * 2;

TEST(Capture, BuffersReachingPastRdramPlaySilenceThere) {
    struct Case {
        uint32_t address;    // AI_DRAM_ADDR_REG
        uint32_t inside;     // samples that RDRAM holds
    };
    const uint32_t end = kRdram4MB;
    // An address 8 bytes below the end leaves room for four 16-bit samples, and the rest of the
    // block must be zero. For 0xFFFFFFFF, an end address computed in 32 bits would wrap round to a
    // low one and look as if it lay inside RDRAM.
    const Case cases[] = {
        {0x1000, 1152},
        {end - 8, 4},
        {end - 8 + 5, 4},    // the low address bits are dropped
        {end, 0},
        {0x00FFFFF8, 0},     // the highest address the register reaches
        {0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        AudioMachine m(true);
        m.audio.sampleRate = kRate;
        std::memset(m.mem.N64MEM, 0x11, m.mem.RdramBytes);
        // The registers are set by hand because PlayThroughAi would copy the buffer to the
        // address, which here may lie outside RDRAM.
        m.cpu.AiRegs[AI_DRAM_ADDR_REG] = c.address;
        // Exactly one block, 2304 bytes, so that all of it reaches the output at once.
        m.cpu.AiRegs[AI_LEN_REG] = kBlockSamples * 2;
        m.audio.AiLenChanged();
        ASSERT_EQ(m.output.written.size(), kBlockSamples) << std::hex << c.address;
        for (uint32_t j = 0; j < kBlockSamples; ++j) {
            ASSERT_EQ(m.output.written[j], j < c.inside ? 0x1111 : 0) << std::hex << c.address << " " << j;
        }
    }
}

TEST(Volume, ScalesThroughTheTableWithoutWrapping) {
    struct Case {
        double volume;
        int softAmplify;
        std::vector<std::pair<int16_t, int16_t>> samples;  // in, out
    };
    // Plain scaling cuts fractions toward zero (1001 * 0.5 gives 500) and clamps to 32767 on both
    // sides, so -20000 * 2 gives -32767; -32768 appears only for an input of -32768. The soft rows
    // fit 32768 * (1 - (1 - x / 32768) ^ volume), with the sign put back: 16384 at volume 2 gives
    // 32768 * (1 - 0.25) = 24576, and at 0.5 it gives 32768 * (1 - 0.7071) = 9597. That curve
    // approaches full scale without a hard clip.
    const Case cases[] = {
        {2.0, 0, {{20000, 32767}, {-20000, -32767}, {32767, 32767}, {-32768, -32768}, {100, 200}, {-100, -200}, {0, 0}}},
        {0.5, 0, {{-32768, -16384}, {1001, 500}, {-1001, -500}, {32767, 16383}}},
        {2.0, 1, {{16384, 24576}, {-16384, -24576}, {20000, 27792}, {32767, 32767}, {1, 1}}},
        {0.5, 1, {{16384, 9597}, {20000, 12313}, {-20000, -12313}, {1, 0}, {32767, 32586}}},
        {-1.0, 0, {{1000, -1000}, {-1000, 1000}, {-32768, 32767}}},
        {1e9, 0, {{1, 32767}, {-1, -32767}, {-32768, -32768}}},
    };
    for (const Case& c : cases) {
        AudioMachine m(true);
        m.player.settings.softAmplify = c.softAmplify;
        m.audio.volume = c.volume;
        m.audio.sampleRate = kRate;
        std::vector<int16_t> in(kBlockSamples);
        for (size_t j = 0; j < in.size(); ++j) {
            // The short list is repeated to fill a block, since less than a block would not be
            // written; the first round is enough to compare.
            in[j] = c.samples[j % c.samples.size()].first;
        }
        m.Write(AudioMachine::Buffer(in));
        ASSERT_EQ(m.output.written.size(), kBlockSamples);
        for (size_t j = 0; j < c.samples.size(); ++j) {
            EXPECT_EQ(m.output.written[j], c.samples[j].second)
                << "volume " << c.volume << " soft " << c.softAmplify << " sample " << c.samples[j].first;
        }
    }
}

TEST(Volume, UnitVolumeKeepsEverySample) {
    for (const int soft : {0, 1}) {
        AudioMachine m(true);
        m.player.settings.softAmplify = soft;
        m.audio.sampleRate = kRate;
        std::vector<int16_t> every(65536);
        for (size_t i = 0; i < every.size(); ++i) {
            // The cast wraps at 32768, so the buffer runs from 0 up to 32767 and then from -32768
            // up to -1.
            every[i] = static_cast<int16_t>(i);
        }
        m.Write(AudioMachine::Buffer(every));
        // 65536 samples make 56 whole blocks, 64512 samples; the remaining 1024 do not fill a
        // block and are not written.
        ASSERT_EQ(m.output.written.size(), every.size() / kBlockSamples * kBlockSamples);
        for (size_t i = 0; i < m.output.written.size(); ++i) {
            ASSERT_EQ(m.output.written[i], every[i]) << "soft " << soft;
        }
    }
}

// A track of ten 100 ms buffers at a constant level that fades from 500 ms
// to its end at 1000 ms; the left sample of frame f plays at f / 8 ms.
std::vector<int16_t> FadedTrack(int fadeType) {
    AudioMachine m(true);
    m.player.settings.fadeType = fadeType;
    m.audio.sampleRate = kRate;
    // The end time includes the fade, so a fade of 500 ms starts at 1000 - 500 = 500 ms.
    m.audio.endTimeMs = 1000;
    m.audio.fadeMs = 500;
    for (int i = 0; i < 10; ++i) {
        m.Write(AudioMachine::Constant(16000, kSamplesPer100Ms));
    }
    return m.output.written;
}

TEST(Fade, CurvesByFadeType) {
    struct Case {
        int fadeType;
        int16_t at750, at925;
    };
    // At 750 ms half of the fade is left and at 925 ms 0.15 of it, so linear gives 16000 * 0.5 =
    // 8000 and 16000 * 0.15 = 2400. With p as the part already faded, the logarithmic values fit 1
    // - ln(1 + (e - 1) * p), which is 0.38 at p = 0.5. The cosine values fit (1 + cos(pi * p)) /
    // 2, which is 0.0545 at p = 0.85.
    const Case cases[] = {
        {0, 8000, 2400},    // linear
        {1, 6078, 1594},    // logarithmic
        {2, 8000, 871},     // cosine
        {3, 16000, 16000},  // no fade
        {9, 8000, 2400},    // unknown types fade linearly
    };
    for (const Case& c : cases) {
        const std::vector<int16_t> out = FadedTrack(c.fadeType);
        // The last index read is 2 * 7400 + 1. The ten buffers hold 16000 samples, of which 13
        // whole blocks, 14976 samples, are written.
        ASSERT_GE(out.size(), 2u * 7401);
        EXPECT_EQ(out[2 * 3999], 16000) << c.fadeType;  // 499.875 ms
        EXPECT_EQ(out[2 * 4000], 16000) << c.fadeType;  // 500 ms
        EXPECT_NEAR(out[2 * 6000], c.at750, 1) << c.fadeType;
        EXPECT_NEAR(out[2 * 7400], c.at925, 1) << c.fadeType;
        // The right sample is 1/16 ms later than its left one.
        EXPECT_LE(out[2 * 7400 + 1], out[2 * 7400]) << c.fadeType;
    }
}

TEST(Fade, CollectedSamplesFadeInFloatAndEndAtZero) {
    AudioMachine m(false);
    m.audio.sampleRate = kRate;
    m.audio.endTimeMs = 1000;
    m.audio.fadeMs = 500;
    m.audio.volume = 2.0;  // floats are not clipped
    for (int i = 0; i < 11; ++i) {
        m.Write(AudioMachine::Constant(-32768, kSamplesPer100Ms));
    }
    const float* out = m.Collected();
    // Full scale is -1.0 as a float, so volume 2 gives -2.0 before the fade; half of the fade
    // makes it -1.0 and 0.15 of it -0.3.
    EXPECT_FLOAT_EQ(out[0], -2.0f);
    EXPECT_FLOAT_EQ(out[2 * 6000], -1.0f);
    EXPECT_FLOAT_EQ(out[2 * 7400], -0.3f);
    // Sample 16000 plays at 1000 ms, so the whole eleventh buffer lies at or after the end.
    for (size_t j = 16000; j < 17600; ++j) {
        ASSERT_EQ(out[j], 0.0f) << j;
    }
}

TEST(TrackEnd, WithoutFadeSamplesFromTheEndAreSilentAndTheTrackEnds) {
    AudioMachine m(true);
    m.audio.sampleRate = kRate;
    m.audio.endTimeMs = 250;
    // Divides by 6085, which comes to about 8000 Hz and so agrees with the rate set above.
    m.cpu.AiRegs[AI_DACRATE_REG] = 6084;
    for (int i = 0; i < 4; ++i) {
        m.PlayThroughAi(AudioMachine::Constant(777, kSamplesPer100Ms));
    }
    EXPECT_EQ(m.output.ends, 0);
    // A reference, so it also sees what later buffers add; total below is therefore taken after
    // the fifth buffer.
    const std::vector<int16_t>& out = m.output.written;
    ASSERT_GE(out.size(), 2u * 2001);
    EXPECT_EQ(out[2 * 1999], 777);      // 249.875 ms
    EXPECT_EQ(out[2 * 1999 + 1], 777);  // 249.9375 ms
    EXPECT_EQ(out[2 * 2000], 0);        // 250 ms
    EXPECT_EQ(out.back(), 0);

    // The next buffer starts after the end: the track is over.
    m.PlayThroughAi(AudioMachine::Constant(777, kSamplesPer100Ms));
    EXPECT_EQ(m.output.ends, 1);
    EXPECT_EQ(m.output.closes, 1);
    const size_t total = out.size();
    m.PlayThroughAi(AudioMachine::Constant(777, kSamplesPer100Ms));
    EXPECT_EQ(m.output.written.size(), total);
    EXPECT_EQ(m.output.ends, 1);
    // The recording output would answer 1234, so 0 shows that a closed output is no longer asked
    // for its time.
    EXPECT_EQ(m.audio.GetPosition(), 0);
}

TEST(TrackEnd, ATrackWithoutEndTimePlaysOn) {
    AudioMachine m(true);
    m.audio.sampleRate = kRate;
    for (int i = 0; i < 40; ++i) {
        m.PlayThroughAi(AudioMachine::Constant(-5, kSamplesPer100Ms));
    }
    EXPECT_EQ(m.output.ends, 0);
    // 64000 samples make 55 whole blocks, 63360 samples; the division has to cut off before the
    // multiplication.
    EXPECT_EQ(m.output.written.size(), 40 * kSamplesPer100Ms / kBlockSamples * kBlockSamples);
    EXPECT_EQ(m.output.written.back(), -5);
    EXPECT_EQ(m.audio.GetPosition(), 1234) << "the push output's own time";
}

TEST(Seek, DiscardsWholeBuffersBeforeTheTarget) {
    for (const bool push : {true, false}) {
        AudioMachine m(push);
        m.audio.sampleRate = kRate;
        m.audio.Seek(250);
        for (int i = 0; i < 4; ++i) {
            m.Write(AudioMachine::Constant(static_cast<int16_t>(100 * (i + 1)), kSamplesPer100Ms));
        }
        // Buffers ending at 100 and 200 ms are dropped; the one that ends at
        // 300 ms plays from its start.
        if (push) {
            ASSERT_FALSE(m.output.written.empty());
            EXPECT_EQ(m.output.written.front(), 300);
            EXPECT_EQ(m.output.written[kSamplesPer100Ms], 400);
            // First the target, then 0 and 100, which are the start times of the two dropped
            // buffers.
            EXPECT_EQ(m.output.flushes, (std::vector<int>{250, 0, 100}));
        } else {
            EXPECT_EQ(m.audio.pendingBytes, 2 * kSamplesPer100Ms * sizeof(float));
            EXPECT_FLOAT_EQ(m.Collected()[0], 300 / 32768.0f);
            EXPECT_FLOAT_EQ(m.Collected()[kSamplesPer100Ms], 400 / 32768.0f);
        }
        // The position is where the latest buffer starts, not where it ends, and dropped buffers
        // count: four buffers of 100 ms leave it at 300.
        EXPECT_EQ(m.audio.positionMs, 300.0);
    }
}

TEST(Seek, FastSeekSkipsRspWorkOnlyBeforeTheTarget) {
    struct Case {
        int fastSeek;
        double target;
        bool skip;
    };
    // A skip needs both the setting and a target that playback has not reached; one buffer has
    // been played, so 250 ms lies ahead and 0 does not.
    const Case cases[] = {{1, 250, true}, {1, 0, false}, {0, 250, false}};
    for (const Case& c : cases) {
        AudioMachine m(false);
        m.player.settings.fastSeek = c.fastSeek;
        m.audio.sampleRate = kRate;
        m.Write(AudioMachine::Constant(1, kSamplesPer100Ms));
        m.audio.Seek(c.target);
        EXPECT_EQ(m.audio.SkipRspWork(), c.skip) << c.fastSeek << " " << c.target;
    }
}

// Silence is 1 s at 8 kHz: 16000 samples that each differ by less than 20
// from the last loud one.
struct SilenceRun {
    int ends;
    size_t written;
};
SilenceRun PlaySilence(int detect, int silentBuffers, int16_t noise) {
    AudioMachine m(true);
    m.player.settings.detectSilence = detect;
    m.player.settings.detectSilenceLength = 1;
    m.audio.sampleRate = kRate;
    std::vector<int16_t> loud(kSamplesPer100Ms);
    for (size_t j = 0; j < loud.size(); ++j) {
        loud[j] = j % 2 ? 9000 : -9000;
    }
    m.PlayThroughAi(AudioMachine::Buffer(loud));
    std::vector<int16_t> quiet(kSamplesPer100Ms);
    for (size_t j = 0; j < quiet.size(); ++j) {
        // Every second sample is noise, so neighbours differ by exactly that amount: 19 still
        // counts as silence, 20 does not.
        quiet[j] = j % 2 ? noise : 0;
    }
    for (int i = 0; i < silentBuffers; ++i) {
        m.PlayThroughAi(AudioMachine::Buffer(quiet));
    }
    return {m.output.ends, m.output.written.size()};
}

TEST(Silence, EndsTheTrackAfterTheDetectSilenceLength) {
    // The first quiet sample becomes the reference; 16000 more complete the
    // silence, in the 11th quiet buffer.
    EXPECT_EQ(PlaySilence(1, 10, 19).ends, 0);
    // One loud and ten quiet buffers come before the one that completes the silence. Their 17600
    // samples make 15 whole blocks, 17280 samples.
    const SilenceRun ended = PlaySilence(1, 11, 19);
    EXPECT_EQ(ended.ends, 1);
    // The buffer that completed the silence is not delivered, nor any later.
    EXPECT_EQ(ended.written, 11 * kSamplesPer100Ms / kBlockSamples * kBlockSamples);
    EXPECT_EQ(PlaySilence(1, 20, 19).written, ended.written);

    EXPECT_EQ(PlaySilence(1, 30, 20).ends, 0) << "a difference of 20 is not silence";
    EXPECT_EQ(PlaySilence(0, 30, 0).ends, 0) << "detection off";
}

TEST(Silence, EndsACollectedTrack) {
    AudioMachine m(false);
    m.player.settings.detectSilence = 1;
    m.player.settings.detectSilenceLength = 1;
    m.audio.sampleRate = kRate;
    for (int i = 0; i < 11; ++i) {
        m.PlayThroughAi(AudioMachine::Constant(0, kSamplesPer100Ms));
    }
    // A track with no sound at all ends the same way, and there is no earlier sound to keep for
    // the collector.
    EXPECT_EQ(m.audio.bufferState, -1);
    EXPECT_EQ(m.audio.pendingBytes, 0u) << "nothing of the silence waits for the host";
    std::vector<float> samples;
    EXPECT_FALSE(m.audio.TakeBuffer(samples));
}

TEST(Silence, SoundBeforeTheSilenceIsStillDelivered) {
    // At 8 kHz one second of silence is shorter than what the hand-off
    // holds, and an AI buffer may hold sound and the whole silence: the sound
    // before the silence still waits when the silence ends.
    struct Case {
        size_t loudSamples;  // the sound's length; its last sample is loud
        size_t kept;         // samples left for the host: whole frames
    };
    // The sound is kept up to its last loud sample, then rounded up to a whole stereo frame: 1601
    // samples end on a left one, so the silent right one after it stays too and makes 1602.
    const Case cases[] = {{2400, 2400}, {1601, 1602}, {64, 64}};
    for (const bool push : {false, true}) {
        for (const Case& c : cases) {
            AudioMachine m(push);
            m.player.settings.detectSilence = 1;
            m.player.settings.detectSilenceLength = 1;
            m.audio.sampleRate = kRate;
            // Long enough for the longest sound, 2400 samples, the reference sample and the 16000
            // that complete the silence.
            std::vector<int16_t> samples(13 * kSamplesPer100Ms, 0);
            for (size_t j = 0; j < c.loudSamples; ++j) {
                samples[j] = j % 2 ? 9000 : -9000;
            }
            std::vector<int16_t> delivered;
            if (push) {
                // One AI buffer; the output takes whole blocks.
                m.PlayThroughAi(AudioMachine::Buffer(samples));
                ASSERT_EQ(m.output.ends, 1) << c.loudSamples;
                delivered = m.output.written;
                // 2400 samples give two blocks, 1602 give one and 64 give none, so in the last row
                // nothing is delivered.
                ASSERT_EQ(delivered.size(), c.kept / kBlockSamples * kBlockSamples) << c.loudSamples;
            } else {
                for (size_t at = 0; at < samples.size(); at += kSamplesPer100Ms) {
                    const auto first = samples.begin() + static_cast<std::ptrdiff_t>(at);
                    m.PlayThroughAi(AudioMachine::Buffer(std::vector<int16_t>(first, first + kSamplesPer100Ms)));
                }
                ASSERT_EQ(m.audio.bufferState, -1) << c.loudSamples;
                std::vector<float> rest;
                ASSERT_TRUE(m.audio.TakeRemainder(rest)) << c.loudSamples;
                ASSERT_EQ(rest.size(), c.kept) << c.loudSamples;
                for (const float f : rest) {
                    // Exact, because a 16-bit sample divided by 32768 fits a float without loss.
                    delivered.push_back(static_cast<int16_t>(f * 32768.0f));
                }
            }
            for (size_t j = 0; j < delivered.size(); ++j) {
                ASSERT_EQ(delivered[j], samples[j]) << push << " " << c.loudSamples << " " << j;
            }
        }
    }
}

TEST(Output, OpensAtTheRateWithTheHostVolume) {
    AudioMachine m(true);
    int hostVolume = 200;
    m.audio.hostVolumePtr = &hostVolume;
    m.audio.sampleRate = 32000;
    EXPECT_EQ(m.audio.GetPosition(), 0) << "nothing open yet";
    // Eight samples are far less than a block, so the output opens with the first samples and does
    // not wait for a full block.
    m.Write(AudioMachine::Constant(1, 8));
    EXPECT_EQ(m.output.opens, 1);
    EXPECT_EQ(m.output.openedRate, 32000);
    EXPECT_EQ(m.output.volume, 200);
}

TEST(Output, DspMayReturnMoreFramesThanItGot) {
    // The first count is what the doubling really yields from one block; the second is far beyond
    // it and must be cut to the same 1152 frames, or Write would read past the samples.
    for (const int frames : {576 * 2, 1 << 20}) {
        AudioMachine m(true);
        m.output.dspFrames = frames;
        m.audio.sampleRate = kRate;
        std::vector<int16_t> in(kBlockSamples);
        for (size_t j = 0; j < in.size(); ++j) {
            in[j] = static_cast<int16_t>(j / 2);
        }
        m.Write(AudioMachine::Buffer(in));
        ASSERT_EQ(m.output.writes, (std::vector<int>{576 * 2 * 4}));
        // Each input frame holds its own number and comes out twice, so the last one, 575, fills
        // output frames 1150 and 1151.
        EXPECT_EQ(m.output.written[4 * 575], 575);
        EXPECT_EQ(m.output.written[4 * 575 + 2], 575);
    }
}

}  // namespace
