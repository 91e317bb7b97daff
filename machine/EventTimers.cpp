/*
 * Schedules timed events around a single countdown, Timer, which runs to the earliest armed event.
 * Due times are kept relative to it, so a kind's remaining cycles are TimerDue + Timer and only
 * one counter has to run. ArmTimer stores a time in that form and PickNextTimer chooses again;
 * TimerDone handles the kind in NextEventKind and ends with a new choice. The Compare timer can
 * also be parked, which keeps it armed but out of the choice.
 */
#include "machine/EventTimers.h"

#include "machine/CPU.h"
#include "platform/DisplayError.h"
#include "player/UsfPlayer.h"

uint32_t AudioTimerCycles(uint32_t aiDacRate, uint32_t aiLen) {
    // The divisor wraps like the register arithmetic it models; a zero
    // divisor gives an infinite rate and so a zero duration.
    const double sampleRate = 48681812.0 / static_cast<uint32_t>(aiDacRate + 1);
    const double cycles = (CYCLES_PER_SECOND / (sampleRate * 4.0)) * aiLen;
    // Going through int64_t keeps large results defined, since a double beyond the 32-bit range
    // must not be converted to uint32_t directly. A rate register of 999 and 4000 bytes give
    // 972437 cycles.
    return static_cast<uint32_t>(static_cast<int64_t>(cycles));
}

namespace {

bool IsParked(const EventTimers& timers, int kind) {
    return kind == CompareTimer && timers.TimerDue[CompareTimer] == COMPARE_TIMER_PARKED;
}

}  // namespace

void CPU::ArmTimer(int32_t kind, int32_t cycles) {
    if (cycles == 0) {
        // Deliberately no new pick: a kind that was next still fires once.
        EventTimers.TimerDue[kind] = 0;
        EventTimers.TimerArmed[kind] = 0;
        return;
    }
    // PickNextTimer adds Timer back. With Timer at 100, arming 30 cycles stores -70, which is 30
    // again when the choice is made.
    EventTimers.TimerDue[kind] = WrapSub(cycles, EventTimers.Timer);
    EventTimers.TimerArmed[kind] = 1;
    PickNextTimer();
}

void CPU::PickNextTimer() {
    ::EventTimers& t = EventTimers;
    for (int kind = 0; kind < MaxTimers; ++kind) {
        if (t.TimerArmed[kind] && !IsParked(t, kind)) {
            t.TimerDue[kind] = WrapAdd(t.TimerDue[kind], t.Timer);
        }
    }
    t.NextEventKind = NO_TIMER_EVENT;
    // Together with the strict comparison below, this start value keeps a parked Compare timer
    // from being chosen.
    t.Timer = 0x7FFFFFFF;
    for (int kind = 0; kind < MaxTimers; ++kind) {
        if (t.TimerArmed[kind] && t.TimerDue[kind] < t.Timer) {
            t.Timer = t.TimerDue[kind];
            t.NextEventKind = kind;
        }
    }
    if (t.NextEventKind == NO_TIMER_EVENT) {
        // Only the CPU thread can end itself. While the host thread loads a
        // state nothing may be armed for a moment; the start checks what the
        // load left.
        if (OnOwnCpuThread()) {
            DisplayError("%s", NO_ACTIVE_TIMERS_MESSAGE);
            EndCurrentThread();
        }
        return;
    }
    for (int kind = 0; kind < MaxTimers; ++kind) {
        if (t.TimerArmed[kind] && !IsParked(t, kind)) {
            t.TimerDue[kind] = WrapSub(t.TimerDue[kind], t.Timer);
        }
    }
    if (t.TimerDue[CompareTimer] == COMPARE_TIMER_PARKED) {
        const int32_t untilMatch = static_cast<int32_t>(CP0[COMPARE_REGISTER] - CP0[COUNT_REGISTER]);
        // The parking value is excluded because arming with it would park the timer again and
        // recurse without end. A distance of 0 becomes 1 because ArmTimer takes 0 as a request to
        // disarm.
        if (untilMatch >= 0 && untilMatch != COMPARE_TIMER_PARKED) {
            ArmTimer(CompareTimer, untilMatch == 0 ? 1 : untilMatch);
        }
    }
}

void CPU::ChangeCompareTimer() {
    int32_t untilMatch = static_cast<int32_t>(CP0[COMPARE_REGISTER] - CP0[COUNT_REGISTER]);
    if (untilMatch < 0) {
        untilMatch = COMPARE_TIMER_PARKED;
    } else if (untilMatch == 0) {
        untilMatch = 1;
    }
    ArmTimer(CompareTimer, untilMatch);
}

void CPU::TimerDone() {
    switch (EventTimers.NextEventKind) {
    case CompareTimer:
        if (EnableCompare()) {
            CP0[FAKE_CAUSE_REGISTER] |= CAUSE_IP7;
        }
        CheckInterrupts();
        ChangeCompareTimer();
        break;
    case ViTimer:
        ViTimerDone();
        MiRegs[MI_INTR_REG] |= MI_INTR_VI;
        CheckInterrupts();
        WaitMode = 0;
        break;
    case AudioTimer:
        AiRegs[AI_STATUS_REG] = 0;
        // The flag can be cleared directly because the PickNextTimer call at the end makes the new
        // choice.
        EventTimers.TimerArmed[AudioTimer] = 0;
        AudioIntrReg |= MI_INTR_AI;
        CheckInterrupts();
        break;
    default:
        break;
    }
    PickNextTimer();
}

void CPU::ViTimerDone() {
    // A zero V_SYNC keeps the previous interval; 525 gives 526 * 1500 = 789000 cycles.
    if (ViRegs[VI_V_SYNC_REG] != 0) {
        ViInterval = (ViRegs[VI_V_SYNC_REG] + 1) * 1500;
    }
    // Counted from the previous due time, so lateness does not add up.
    const int32_t next = WrapAdd(WrapAdd(static_cast<int32_t>(ViInterval), EventTimers.TimerDue[ViTimer]),
                                 EventTimers.Timer);
    // If the event is handled 10 cycles late, Timer is -10 and the due time 0, so an interval of
    // 789000 is armed as 788990.
    ArmTimer(ViTimer, next);
    if (ViRegs[VI_STATUS_REG] & VI_STATUS_SERRATE) {
        ViField ^= 1;
    } else {
        ViField = 0;
    }
}

bool CPU::EnableCompare() const {
    return player != nullptr && player->enableCompare != 0;
}

// Nothing is armed afterwards, so a timer must be armed before PickNextTimer runs on the CPU
// thread, which would otherwise end itself.
void CPU::ResetTimers() {
    EventTimers.Timer = 0;
    EventTimers.NextEventKind = NO_TIMER_EVENT;
    for (int kind = 0; kind < MaxTimers; ++kind) {
        EventTimers.TimerDue[kind] = 0;
        EventTimers.TimerArmed[kind] = 0;
    }
}
