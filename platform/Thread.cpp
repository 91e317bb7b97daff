/*
 * Runs an entry function on a std::thread and records its end in a State shared by the handle and
 * the running thread. Run sets finished under the lock, and Join waits for that flag before
 * joining, so a timeout can detach instead of blocking. EndCurrentThread leaves the entry by a
 * jump back into Run, through a per-thread pointer.
 */
#include "platform/Thread.h"

#include <chrono>
#include <condition_variable>
#include <csetjmp>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/DisplayError.h"

struct Thread::State {
    std::thread thread;
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false;
};

namespace {

thread_local sigjmp_buf* landingPad = nullptr;

}  // namespace

void Thread::Run(Entry entry, void* arg, std::shared_ptr<State> state) {
    sigjmp_buf pad;
    landingPad = &pad;
    // The direct call returns 0 and runs the entry; a jump from EndCurrentThread returns 1 here
    // and skips it, so both endings go on to set finished.
    if (sigsetjmp(pad, 1) == 0) {
        entry(arg);
    }
    landingPad = nullptr;
    std::lock_guard<std::mutex> guard(state->lock);
    state->finished = true;
    state->ended.notify_all();
}

Thread::~Thread() {
    if (state_ && state_->thread.joinable()) {
        Join(0);
    }
}

bool Thread::Start(Entry entry, void* arg) {
    if (IsRunning()) {
        return false;
    }
    if (state_ && state_->thread.joinable()) {
        // This thread has finished but was never joined; dropping its State while still joinable
        // would terminate the process.
        state_->thread.join();
    }
    auto state = std::make_shared<State>();
    try {
        state->thread = std::thread(Run, entry, arg, state);
    } catch (const std::system_error&) {
        DisplayError("Failed to create a thread");
        return false;
    }
    state_ = state;
    return true;
}

bool Thread::Join(int timeoutMs) {
    if (!state_ || !state_->thread.joinable()) {
        return true;
    }
    {
        std::unique_lock<std::mutex> guard(state_->lock);
        if (!state_->ended.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                    [this] { return state_->finished; })) {
            // Unlocked before the reset below, which frees the State and its mutex if the thread
            // has ended meanwhile.
            guard.unlock();
            DisplayError("A thread did not stop within %d ms; it is left running", timeoutMs);
            // The thread keeps its own reference to the state; only our handle goes.
            state_->thread.detach();
            state_.reset();
            return false;
        }
    }
    state_->thread.join();
    return true;
}

bool Thread::IsRunning() const {
    if (!state_ || !state_->thread.joinable()) {
        return false;
    }
    std::lock_guard<std::mutex> guard(state_->lock);
    return !state_->finished;
}

void EndCurrentThread() {
    if (landingPad == nullptr) {
        std::terminate();
    }
    siglongjmp(*landingPad, 1);
}

bool InsideManagedThread() {
    return landingPad != nullptr;
}
