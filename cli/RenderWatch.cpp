/*
 * Turns shown messages and a motionless play position into stop requests for the CPU. MessageWatch
 * installs a sink that counts and forwards; that sink also stops the machine registered by a
 * living MachineWatch. A second thread handles stalls, sleeping until Waiting starts a deadline.
 * The file-wide state has room for one machine and one previous sink, so only one watch of each
 * kind may live at a time.
 */
#include "cli/RenderWatch.h"

#include <cstdio>

#include "machine/CPU.h"
#include "platform/DisplayError.h"

namespace {

std::atomic<int> messagesShown{0};
std::atomic<ErrorSink> passOn{nullptr};
// The machine a message ends, while a MachineWatch lives.
std::mutex stopLock;
CpuActions* stopOnMessage = nullptr;

void RaiseStop(CpuActions& actions) {
    actions.StopRequested = 1;
    actions.DoSomething = 1;
}

void CountingSink(const char* text) {
    messagesShown++;
    {
        // Held through RaiseStop, so the MachineWatch destructor cannot return while the CPU's
        // flags are being set here.
        std::lock_guard<std::mutex> guard(stopLock);
        if (stopOnMessage) RaiseStop(*stopOnMessage);
    }
    if (ErrorSink sink = passOn) {
        sink(text);
    } else {
        std::fprintf(stderr, "%s\n", text);
    }
}

}  // namespace

// The count is never reset; before_ marks where this watch began.
MessageWatch::MessageWatch() : before_(messagesShown) { passOn = SetErrorSink(CountingSink); }

MessageWatch::~MessageWatch() { SetErrorSink(passOn); }

bool MessageWatch::AnyShown() const { return messagesShown != before_; }

MachineWatch::MachineWatch(CpuActions& actions, const std::atomic<double>& positionMs,
                           std::chrono::milliseconds stallLimit)
    : actions_(actions), positionMs_(positionMs), limit_(stallLimit) {
    {
        std::lock_guard<std::mutex> guard(stopLock);
        stopOnMessage = &actions;
    }
    thread_.Start(&MachineWatch::Run, this);
}

MachineWatch::~MachineWatch() {
    {
        std::lock_guard<std::mutex> guard(stopLock);
        stopOnMessage = nullptr;
    }
    {
        // Setting done_ under the lock keeps the thread from missing it between its test and its
        // wait.
        std::lock_guard<std::mutex> guard(lock_);
        done_ = true;
    }
    changed_.notify_all();
    if (thread_.Started()) thread_.Join(1000);
}

void MachineWatch::Waiting() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        waiting_ = true;
        waitingSince_ = std::chrono::steady_clock::now();
        positionSeen_ = positionMs_;
    }
    changed_.notify_all();
}

void MachineWatch::Arrived() {
    std::lock_guard<std::mutex> guard(lock_);
    waiting_ = false;
}

void MachineWatch::Run(void* self) { static_cast<MachineWatch*>(self)->Watch(); }

void MachineWatch::Watch() {
    std::unique_lock<std::mutex> guard(lock_);
    while (!done_) {
        if (!waiting_) {
            changed_.wait(guard);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (positionMs_ != positionSeen_) {
            positionSeen_ = positionMs_;
            waitingSince_ = now;
        }
        const auto deadline = waitingSince_ + limit_;
        if (now >= deadline) {
            stalled_ = true;
            RaiseStop(actions_);
            return;
        }
        // Position changes do not wake this wait. With a 10 s limit, one made at 1 s is noticed at
        // 10 s and moves the deadline to 20 s.
        changed_.wait_until(guard, deadline);
    }
}
