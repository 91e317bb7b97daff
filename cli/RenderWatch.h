#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/Thread.h"

struct CpuActions;

// Counts the messages shown while it lives (on any thread) and passes them
// on to the sink that was there before it.
class MessageWatch {
public:
    MessageWatch();
    ~MessageWatch();
    MessageWatch(const MessageWatch&) = delete;
    MessageWatch& operator=(const MessageWatch&) = delete;
    bool AnyShown() const;

private:
    int before_;
};

// Ends the machine of a track that has failed while the collector waits in
// TakeBuffer, which returns once the CPU thread is gone: at once when a
// message is shown, or when the collector has waited for a block for the
// stall limit while the play position stood still (a machine that hands its
// audio interface nothing never reaches the end of its track; one that is
// seeking forward moves the position without handing over a block). Must go
// before the machine does.
class MachineWatch {
public:
    MachineWatch(CpuActions& actions, const std::atomic<double>& positionMs, std::chrono::milliseconds stallLimit);
    ~MachineWatch();
    MachineWatch(const MachineWatch&) = delete;
    MachineWatch& operator=(const MachineWatch&) = delete;
    // False when the watching thread could not be started.
    bool Watching() const { return thread_.Started(); }
    // Around each wait for a block: only time spent waiting counts.
    void Waiting();
    void Arrived();
    bool Stalled() const { return stalled_; }

private:
    static void Run(void* self);
    void Watch();

    CpuActions& actions_;
    const std::atomic<double>& positionMs_;
    const std::chrono::milliseconds limit_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool waiting_ = false;
    bool done_ = false;
    std::chrono::steady_clock::time_point waitingSince_;   // or since the position last moved
    double positionSeen_ = 0;
    std::atomic<bool> stalled_{false};
    Thread thread_;
};
