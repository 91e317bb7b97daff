#pragma once

#include <cstdint>

// Kinds of timed events; the index is also the tie-break order (lower wins).
enum TimerKind : int32_t {
    CompareTimer = 0,
    SiTimer = 1,
    PiTimer = 2,
    ViTimer = 3,
    UnusedTimer = 4,
    AudioTimer = 5,
    MaxTimers = 6,
};

// A due time of the Compare timer that means "parked": Count has passed
// Compare, so it is neither counted nor chosen until it can be re-armed.
constexpr int32_t COMPARE_TIMER_PARKED = 0x7FFFFFFF;

constexpr int32_t NO_TIMER_EVENT = -1;

// Shown when no event is armed: nothing could ever interrupt the game again.
constexpr const char* NO_ACTIVE_TIMERS_MESSAGE = "No active timers ???\nEmulation Stoped";

// The event scheduler: one count-down to the earliest event.
// Timer and the due times are signed counts that wrap like the hardware's
// 32-bit counters (see WrapAdd/WrapSub).
struct EventTimers {
    int32_t TimerDue[MaxTimers];
    uint32_t TimerArmed[MaxTimers];
    int32_t NextEventKind;
    int32_t Timer;
};

// Two's-complement arithmetic on 32-bit counts, without signed overflow.
constexpr int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Cycles one second of emulated time takes.
constexpr double CYCLES_PER_SECOND = 47340000.0;

// Cycles the audio interface needs to play aiLen bytes at the DAC rate.
uint32_t AudioTimerCycles(uint32_t aiDacRate, uint32_t aiLen);
