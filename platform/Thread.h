#pragma once

#include <atomic>
#include <memory>

// A thread that is stopped cooperatively and joined, never terminated.
//
// The entry may also end itself from any depth with EndCurrentThread(): that
// jumps straight back to the thread's entry without unwinding, so it can leave
// generated code. Frames between the entry and the call must therefore own
// nothing that needs a destructor.
class Thread {
public:
    using Entry = void (*)(void* arg);

    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when a thread is already running or cannot be created.
    bool Start(Entry entry, void* arg);

    // Waits up to timeoutMs for the entry to return, then joins it. When it
    // does not return in time the thread is left running, the caller is told
    // so through DisplayError and false, and must keep alive whatever the
    // thread may still touch.
    bool Join(int timeoutMs);

    bool IsRunning() const;
    bool Started() const { return state_ != nullptr; }

private:
    struct State;
    static void Run(Entry entry, void* arg, std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

// Ends the calling thread, which must have been started by Thread.
[[noreturn]] void EndCurrentThread();

// True when the caller runs on a thread started by Thread.
bool InsideManagedThread();
