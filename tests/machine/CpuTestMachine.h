#pragma once

// A machine for the CPU, timer and exception tests: memory, player and CPU
// wired together as the player wires them, with the power-on registers.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "fixtures/SaveStateBuilder.h"
#include "machine/CPU.h"
#include "machine/Memory.h"
#include "platform/DisplayError.h"
#include "platform/Thread.h"
#include "player/UsfPlayer.h"

// Collects what DisplayError shows while it lives (any thread).
class ErrorCapture {
public:
    ErrorCapture() {
        std::lock_guard<std::mutex> guard(Lock());
        Texts().clear();
        previous = SetErrorSink(&Sink);
    }
    ~ErrorCapture() { SetErrorSink(previous); }

    std::vector<std::string> Messages() const {
        std::lock_guard<std::mutex> guard(Lock());
        return Texts();
    }

private:
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static std::vector<std::string>& Texts() {
        static std::vector<std::string> texts;
        return texts;
    }
    static void Sink(const char* text) {
        std::lock_guard<std::mutex> guard(Lock());
        Texts().push_back(text);
    }
    ErrorSink previous;
};

// The image a loader hands to the machine: the state padded to the full size.
inline Bytes StateImage(const SaveStateBuilder& state) {
    Bytes image = state.Image();
    image.resize(kStateImageBytes, 0);
    return image;
}

struct CpuTestMachine {
    Memory mem{false};
    UsfPlayer player;
    CPU cpu{&player, &mem};

    CpuTestMachine() {
        mem.Cpu = &cpu;
        mem.RebuildMaps();
        cpu.ResetRegisters();
    }

    // Charges cycles as a core does and serves a due event the way a core
    // does after a taken jump.
    void Advance(int32_t cycles) {
        cpu.CP0[COUNT_REGISTER] += static_cast<uint32_t>(cycles);
        cpu.EventTimers.Timer = WrapSub(cpu.EventTimers.Timer, cycles);
        if (cpu.EventTimers.Timer < 0) {
            cpu.TimerDone();
        }
    }
};

// Runs body on a thread started like the CPU thread, where ending the thread
// from inside is possible. True when body returned instead of ending it.
// body must not own anything with a destructor across such an end.
template <typename Body>
bool ReturnsOnCpuLikeThread(Body& body) {
    struct Context {
        Body* body;
        bool returned;
    } context{&body, false};
    Thread thread;
    EXPECT_TRUE(thread.Start(
        [](void* arg) {
            auto* ctx = static_cast<Context*>(arg);
            (*ctx->body)();
            ctx->returned = true;
        },
        &context));
    EXPECT_TRUE(thread.Join(5000));
    return context.returned;
}
