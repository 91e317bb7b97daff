#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/Sleep.h"
#include "tests/player/audio/AudioMachine.h"

namespace {

constexpr int kBlocks = 10000;
constexpr uint32_t kSamplesPerBlock = 1024;  // 512 stereo frames per AI buffer
constexpr uint32_t kCycle = 65521;           // samples count up modulo a prime

int16_t SequenceSample(uint64_t n) { return static_cast<int16_t>(n % kCycle - 32760); }

// The producer runs as the CPU thread does: on the machine's own thread.
struct Producer {
    AudioMachine* m;
    std::atomic<bool>* release;  // null: end when the blocks are written
    int blocks;
    std::atomic<bool>* go = nullptr;  // null: start at once
};

void Produce(void* arg) {
    Producer& p = *static_cast<Producer*>(arg);
    while (p.go != nullptr && !*p.go) {
        SleepMs(1);
    }
    std::vector<int16_t> samples(kSamplesPerBlock);
    uint64_t n = 0;
    for (int b = 0; b < p.blocks; ++b) {
        for (int16_t& s : samples) {
            s = SequenceSample(n++);
        }
        const std::vector<uint16_t> buffer = AudioMachine::Buffer(samples);
        p.m->PlayThroughAi(buffer, 0x10000 + (b % 2) * 0x1000);
    }
    while (p.release != nullptr && !*p.release) {
        SleepMs(1);
    }
}

TEST(HandOff, TwoThreadsLoseAndRepeatNoSample) {
    AudioMachine m(false);
    m.audio.sampleRate = 44100;
    m.cpu.AiRegs[AI_DACRATE_REG] = 1103;
    Producer producer{&m, nullptr, kBlocks};
    ASSERT_TRUE(m.cpu.CpuThread.Start(&Produce, &producer));

    uint64_t received = 0;
    int takes = 0;
    bool inOrder = true;
    std::vector<float> samples;
    while (m.audio.TakeBuffer(samples)) {
        ++takes;
        for (const float f : samples) {
            inOrder = inOrder && f * 32768.0f == SequenceSample(received);
            ++received;
        }
    }
    ASSERT_TRUE(m.cpu.CpuThread.Join(5000));
    EXPECT_TRUE(inOrder);
    EXPECT_GT(takes, 1);
    // What was not handed over still waits in the ring, whole.
    const uint64_t pending = m.audio.pendingBytes / sizeof(float);
    EXPECT_EQ(received + pending, uint64_t{kBlocks} * kSamplesPerBlock);
    for (uint64_t i = 0; i < pending; ++i) {
        ASSERT_EQ(m.Collected()[i] * 32768.0f, SequenceSample(received + i));
    }
}

TEST(HandOff, BlocksShrinkWhenTheFadeComesNear) {
    AudioMachine m(false);
    m.audio.sampleRate = 44100;
    m.cpu.AiRegs[AI_DACRATE_REG] = 1103;
    // The end (4 s of fade ending at 6 s) lies within two fades of every
    // position, so blocks are small from the first collection on.
    m.audio.endTimeMs = 6000;
    m.audio.fadeMs = 4000;
    Producer producer{&m, nullptr, 100};
    ASSERT_TRUE(m.cpu.CpuThread.Start(&Produce, &producer));
    std::vector<size_t> sizes;
    std::vector<float> samples;
    while (m.audio.TakeBuffer(samples)) {
        sizes.push_back(samples.size() * sizeof(float));
    }
    ASSERT_TRUE(m.cpu.CpuThread.Join(5000));
    ASSERT_GE(sizes.size(), 3u);
    const size_t aiBuffer = kSamplesPerBlock * sizeof(float);
    EXPECT_GT(sizes[0], 2u * 0x4000 * 4) << "the first collection still had full blocks";
    for (size_t i = 1; i < sizes.size(); ++i) {
        EXPECT_GT(sizes[i], 2u * 2048) << i;
        EXPECT_LE(sizes[i], 2u * 2048 + aiBuffer) << i;
    }
}

TEST(HandOff, EndOfTrackWakesTheWaitingCollector) {
    AudioMachine m(false);
    m.audio.sampleRate = 44100;
    m.cpu.AiRegs[AI_DACRATE_REG] = 1103;
    // 40 buffers of 512 frames are about 464 ms, fewer than two blocks: the
    // collector waits for a block the track ends before.
    m.audio.endTimeMs = 300;
    std::atomic<bool> release{false};
    std::atomic<bool> go{false};
    Producer producer{&m, &release, 40, &go};
    ASSERT_TRUE(m.cpu.CpuThread.Start(&Produce, &producer));
    auto collector = std::async(std::launch::async, [&m] {
        std::vector<float> samples;
        return m.audio.TakeBuffer(samples);
    });
    SleepMs(20);  // the collector is waiting by now
    go = true;
    const bool woke = collector.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(woke);
    EXPECT_TRUE(m.cpu.CpuThread.IsRunning()) << "the end, not the thread's exit, woke it";
    release = true;
    ASSERT_TRUE(m.cpu.CpuThread.Join(5000));
    ASSERT_TRUE(woke);
    EXPECT_FALSE(collector.get());
    EXPECT_EQ(m.audio.bufferState, -1);

    // The buffers up to the end (the one that passes 300 ms included) were
    // never handed over; they are still there, in order, once: the sound up
    // to the end, silence after it.
    std::vector<float> rest;
    ASSERT_TRUE(m.audio.TakeRemainder(rest));
    const size_t endSample = 300 * 44100 / 1000 * 2;
    ASSERT_GT(rest.size(), endSample);
    for (size_t i = 0; i < rest.size(); ++i) {
        ASSERT_EQ(rest[i] * 32768.0f, i < endSample ? SequenceSample(i) : 0) << i;
    }
    EXPECT_FALSE(m.audio.TakeRemainder(rest));
}

TEST(HandOff, TeardownWakesTheWaitingCollector) {
    AudioMachine m(false);
    std::atomic<bool> release{false};
    Producer producer{&m, &release, 0};
    ASSERT_TRUE(m.cpu.CpuThread.Start(&Produce, &producer));
    std::atomic<bool> entered{false};
    auto collector = std::async(std::launch::async, [&] {
        std::vector<float> samples;
        entered = true;
        return m.cpu.audio->TakeBuffer(samples);
    });
    while (!entered) {
        SleepMs(1);
    }
    SleepMs(20);
    m.cpu.audio.reset();
    EXPECT_EQ(collector.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(collector.get());
    release = true;
    ASSERT_TRUE(m.cpu.CpuThread.Join(5000));
}

TEST(HandOff, CollectorEndsWhenTheMachineThreadIsGone) {
    AudioMachine m(false);
    std::vector<float> samples;
    EXPECT_FALSE(m.audio.TakeBuffer(samples));
}

TEST(HandOff, StopRequestFreesAProducerNobodyCollects) {
    AudioMachine m(false);
    m.audio.sampleRate = 44100;
    Producer producer{&m, nullptr, 200};
    ASSERT_TRUE(m.cpu.CpuThread.Start(&Produce, &producer));
    SleepMs(50);
    EXPECT_TRUE(m.cpu.CpuThread.IsRunning()) << "the producer waits for the collector";
    m.cpu.CPU_Action.StopRequested = 1;
    EXPECT_TRUE(m.cpu.CpuThread.Join(5000));
    EXPECT_LE(m.audio.pendingBytes, m.audio.ringBytes);
}

TEST(HandOff, AnOfferedBlockStaysAsItWasWhileTheMachineStops) {
    AudioMachine m(false);
    m.audio.sampleRate = 44100;
    m.cpu.CPU_Action.StopRequested = 1;
    // Just over two blocks of floats: the block is offered, and the stopping
    // machine goes on without waiting for the collector.
    std::vector<int16_t> offered(2 * 0x4000 * 2 + 4);
    for (size_t j = 0; j < offered.size(); ++j) {
        offered[j] = static_cast<int16_t>(j % 1000);
    }
    m.PlayThroughAi(AudioMachine::Buffer(offered));
    ASSERT_EQ(m.audio.bufferState, 1);
    // The collector may be copying the block now: a later buffer of the
    // stopping machine must not reach the ring under it.
    m.PlayThroughAi(AudioMachine::Constant(-7, 1024), 0x80000);
    std::vector<float> samples;
    ASSERT_TRUE(m.audio.TakeBuffer(samples));
    ASSERT_EQ(samples.size(), offered.size());
    for (size_t j = 0; j < samples.size(); ++j) {
        ASSERT_EQ(samples[j] * 32768.0f, offered[j]) << j;
    }
}

TEST(HandOff, PushOutputWithRoomForOneBlockStillTakesAWholeAiBuffer) {
    AudioMachine m(true);
    m.audio.sampleRate = 44100;
    m.output.room = 576 * 4;
    const uint32_t samples = 0x3FFF8 / 2;
    std::vector<int16_t> in(samples);
    for (uint32_t j = 0; j < samples; ++j) {
        in[j] = static_cast<int16_t>(j);
    }
    // A watchdog ends a wait that would never be satisfied.
    std::thread watchdog([&m] {
        for (int i = 0; i < 2000 && !m.cpu.CPU_Action.StopRequested; ++i) {
            SleepMs(1);
        }
        m.cpu.CPU_Action.StopRequested = 1;
    });
    m.Write(AudioMachine::Buffer(in));
    m.cpu.CPU_Action.StopRequested = 1;
    watchdog.join();
    ASSERT_EQ(m.output.written.size(), samples / 1152 * 1152);
    for (uint32_t j = 0; j < m.output.written.size(); ++j) {
        ASSERT_EQ(m.output.written[j], static_cast<int16_t>(j));
    }
}

}  // namespace
