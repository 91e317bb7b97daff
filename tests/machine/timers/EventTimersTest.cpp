/*
 * Checks how the CPU schedules its VI, audio and compare events and what happens when each falls
 * due. Tests arm kinds with ArmTimer or ChangeCompareTimer, let cycles pass with Advance, then
 * read which kind is next and how long it has left. Timer counts down to the next event and goes
 * negative when that event is overdue, while TimerDue holds each kind's due time relative to it.
 * Most advances overshoot by a few cycles to show that lateness is carried into the remaining
 * times.
 */
#include <gtest/gtest.h>

#include "tests/machine/CpuTestMachine.h"

namespace {

// Keeps a VI event armed but out of reach, so the compare timer can be parked while another kind
// remains to be picked.
constexpr int32_t kFarAway = 10000000;

class EventTimersTest : public ::testing::Test {
protected:
    // Must stay ahead of the two references, which are bound to parts of it during construction.
    CpuTestMachine m;
    CPU& cpu = m.cpu;
    EventTimers& timers = cpu.EventTimers;

    // The sum is unsigned, so it may wrap past the top of Count. ChangeCompareTimer has to follow,
    // because writing the register alone does not re-arm the timer.
    void SetCompareAhead(int32_t cycles) {
        cpu.CP0[COMPARE_REGISTER] = cpu.CP0[COUNT_REGISTER] + static_cast<uint32_t>(cycles);
        cpu.ChangeCompareTimer();
    }
};

TEST_F(EventTimersTest, EarliestArmedKindIsNextWhateverTheArmingOrder) {
    cpu.ArmTimer(ViTimer, 5000);
    cpu.ArmTimer(AudioTimer, 300);
    EXPECT_EQ(timers.NextEventKind, AudioTimer);
    EXPECT_EQ(timers.Timer, 300);

    m.Advance(100);
    // Audio has 200 of its 300 cycles left here, so 150 puts VI in front.
    cpu.ArmTimer(ViTimer, 150);  // now earlier than the audio buffer's end
    EXPECT_EQ(timers.NextEventKind, ViTimer);
    EXPECT_EQ(timers.Timer, 150);
    // VI fires 2 cycles late, and audio keeps 300 - 252 = 48 cycles.
    m.Advance(152);
    EXPECT_EQ(timers.NextEventKind, AudioTimer);
    EXPECT_EQ(timers.Timer, 300 - 100 - 152);
}

TEST_F(EventTimersTest, TieGoesToTheLowerKindAndTheOtherFollowsAtOnce) {
    cpu.ArmTimer(ViTimer, 5000);
    cpu.ArmTimer(AudioTimer, 1000);
    SetCompareAhead(1000);
    EXPECT_EQ(timers.NextEventKind, CompareTimer);
    EXPECT_EQ(timers.Timer, 1000);

    cpu.AiRegs[AI_STATUS_REG] = AI_STATUS_BUSY;
    // Only one event fires in this advance. Audio was due at the same moment, so it is left at
    // 1000 - 1002 = -2.
    m.Advance(1002);
    EXPECT_EQ(cpu.AiRegs[AI_STATUS_REG], AI_STATUS_BUSY) << "the audio timer must not fire with the compare";
    EXPECT_EQ(timers.NextEventKind, AudioTimer);
    EXPECT_LT(timers.Timer, 0) << "the second kind is due at once";

    // No cycles need to pass for an overdue event to fire.
    m.Advance(0);
    EXPECT_EQ(cpu.AiRegs[AI_STATUS_REG], 0u);
    EXPECT_EQ(timers.NextEventKind, ViTimer);
    EXPECT_EQ(timers.Timer, 5000 - 1002);
}

struct ComparePlacement {
    const char* name;
    uint32_t count;
    uint32_t compare;
    int32_t expectedCycles;  // 0 = parked
};

void PrintTo(const ComparePlacement& c, std::ostream* os) { *os << c.name; }

class ComparePlacementTest : public EventTimersTest, public ::testing::WithParamInterface<ComparePlacement> {};

// A far-off VI event is armed first, so a parked compare shows up as VI remaining next with its
// time untouched.
TEST_P(ComparePlacementTest, CompareIsArmedFromCompareMinusCount) {
    const ComparePlacement& c = GetParam();
    cpu.ArmTimer(ViTimer, kFarAway);
    cpu.CP0[COUNT_REGISTER] = c.count;
    cpu.CP0[COMPARE_REGISTER] = c.compare;
    cpu.ChangeCompareTimer();
    if (c.expectedCycles == 0) {
        EXPECT_EQ(timers.TimerDue[CompareTimer], COMPARE_TIMER_PARKED);
        EXPECT_EQ(timers.NextEventKind, ViTimer);
        EXPECT_EQ(timers.Timer, kFarAway);
    } else {
        EXPECT_EQ(timers.NextEventKind, CompareTimer);
        EXPECT_EQ(timers.Timer, c.expectedCycles);
    }
}

// The distance behaves as a signed 32-bit difference: 0x10 - 0xFFFFFFF0 wraps to 0x20 and is
// ahead, 0x4FFF - 0x5000 is -1 and parks, and 0x80000000 is the most negative value, so it parks
// too. A distance of 0 becomes 1 cycle.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComparePlacementTest,
    ::testing::Values(ComparePlacement{"EqualToCountIsOneCycleAhead", 0x5000, 0x5000, 1},
                      ComparePlacement{"Ahead", 0x5000, 0x5000 + 500, 500},
                      ComparePlacement{"BelowCountParks", 0x5000, 0x4FFF, 0},
                      ComparePlacement{"AheadAcrossTheCountWrap", 0xFFFFFFF0, 0x10, 0x20},
                      ComparePlacement{"HalfTheCounterAwayParks", 0, 0x80000000, 0}),
    [](const ::testing::TestParamInfo<ComparePlacement>& info) { return std::string(info.param.name); });

TEST_F(EventTimersTest, ParkedCompareIsRetriedAtEveryPick) {
    // Count when the VI event below picks again: 1000 + 1002.
    const struct {
        uint32_t compare;
        int32_t expectedTimer;
    } cases[] = {{5000, 5000 - 2002}, {2002, 1}};  // ahead again; equal to Count: one cycle ahead
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compare);
        // Each case needs its own machine, since the pick moves Count and re-arms the compare.
        CpuTestMachine fresh;
        CPU& machine = fresh.cpu;
        machine.ArmTimer(ViTimer, 1000);
        machine.CP0[COUNT_REGISTER] = 1000;
        machine.CP0[COMPARE_REGISTER] = 500;
        machine.ChangeCompareTimer();
        ASSERT_EQ(machine.EventTimers.TimerDue[CompareTimer], COMPARE_TIMER_PARKED);

        // A Compare that can match again, without a re-arm of its own.
        machine.CP0[COMPARE_REGISTER] = c.compare;
        // The register write leaves the timer parked; only the pick after the VI event looks at
        // Compare again. For 5000 that gives 5000 - 2002 = 2998 cycles.
        EXPECT_EQ(machine.EventTimers.TimerDue[CompareTimer], COMPARE_TIMER_PARKED);
        fresh.Advance(1002);  // the VI event picks again
        ASSERT_EQ(machine.CP0[COUNT_REGISTER], 2002u);
        EXPECT_EQ(machine.EventTimers.NextEventKind, CompareTimer);
        EXPECT_EQ(machine.EventTimers.Timer, c.expectedTimer);
    }
}

TEST_F(EventTimersTest, CompareMatchRaisesItsLineOnlyWhenTheTrackEnablesIt) {
    cpu.CP0[STATUS_REGISTER] = 0x8001;  // the timer line unmasked
    for (int enable : {0, 1}) {
        SCOPED_TRACE(enable);
        m.player.enableCompare = enable;
        // Clears what the previous pass may have raised, so the checks see only this match. With
        // the option off, the timer still fires and parks; just the interrupt is withheld.
        cpu.CP0[FAKE_CAUSE_REGISTER] = 0;
        cpu.CPU_Action.Clear();
        cpu.ArmTimer(ViTimer, kFarAway);
        SetCompareAhead(100);
        m.Advance(102);
        EXPECT_EQ(cpu.CP0[FAKE_CAUSE_REGISTER] & CAUSE_IP7, enable ? CAUSE_IP7 : 0u);
        EXPECT_EQ(cpu.CPU_Action.InterruptPending, enable ? 1u : 0u) << "the match is noticed at once";
        EXPECT_EQ(timers.TimerDue[CompareTimer], COMPARE_TIMER_PARKED) << "Count has passed Compare";
        EXPECT_EQ(timers.NextEventKind, ViTimer);
    }
}

struct ViCase {
    const char* name;
    uint32_t vSync;
    uint32_t status;
    // For the programmed syncs this is (vSync + 1) * 1500: 0x20D is 525, giving 526 * 1500 =
    // 789000. A sync of 0 leaves 500000.
    uint32_t expectedInterval;
    uint32_t fieldAfterFirst;
    uint32_t fieldAfterSecond;
};

void PrintTo(const ViCase& c, std::ostream* os) { *os << c.name; }

class ViTimerTest : public EventTimersTest, public ::testing::WithParamInterface<ViCase> {};

TEST_P(ViTimerTest, VerticalInterruptRepeatsEveryInterval) {
    const ViCase& c = GetParam();
    cpu.ViRegs[VI_V_SYNC_REG] = c.vSync;
    cpu.ViRegs[VI_STATUS_REG] = c.status;
    // Starting from 1 makes a reset to 0 visible: without serrate the field goes to 0 and stays
    // there, with it the field goes 1, 0, 1.
    cpu.ViField = 1;
    cpu.WaitMode = 1;
    cpu.MiRegs[MI_INTR_MASK_REG] = MI_INTR_VI;
    // Enables interrupts and the IP2 line; the MI mask alone would not let the VI interrupt reach
    // the CPU.
    cpu.CP0[STATUS_REGISTER] = 0x0401;
    cpu.ArmTimer(ViTimer, 5000);

    m.Advance(5000 + 10);
    EXPECT_EQ(cpu.MiRegs[MI_INTR_REG] & MI_INTR_VI, MI_INTR_VI);
    EXPECT_NE(cpu.CPU_Action.InterruptPending, 0u) << "an unmasked VI line is noticed at once";
    EXPECT_EQ(cpu.WaitMode, 0u);
    EXPECT_EQ(cpu.ViInterval, c.expectedInterval);
    EXPECT_EQ(timers.NextEventKind, ViTimer);
    EXPECT_EQ(timers.Timer, static_cast<int32_t>(c.expectedInterval) - 10) << "late firing does not shift the next";
    EXPECT_EQ(cpu.ViField, c.fieldAfterFirst);

    // Cleared so that the second interrupt has to set the line again.
    cpu.MiRegs[MI_INTR_REG] = 0;
    // The first event was 10 cycles late and this one is 4 late. The remainder is the interval
    // minus 4, not minus 14, so delays do not add up.
    m.Advance(static_cast<int32_t>(c.expectedInterval) - 10 + 4);
    EXPECT_EQ(cpu.MiRegs[MI_INTR_REG] & MI_INTR_VI, MI_INTR_VI);
    EXPECT_EQ(timers.Timer, static_cast<int32_t>(c.expectedInterval) - 4);
    EXPECT_EQ(cpu.ViField, c.fieldAfterSecond);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViTimerTest,
    ::testing::Values(ViCase{"NtscSync", 0x20D, 0, 789000, 0, 0},
                      ViCase{"UnprogrammedSyncKeepsTheDefault", 0, 0, 500000, 0, 0},
                      ViCase{"PalSync", 0x271, 0, 939000, 0, 0},
                      ViCase{"SerrateFlipsTheField", 0x20D, VI_STATUS_SERRATE, 789000, 0, 1}),
    [](const ::testing::TestParamInfo<ViCase>& info) { return std::string(info.param.name); });

struct AudioCase {
    uint32_t dacRate;
    uint32_t length;
    uint32_t expected;
};

// At equal length the duration grows with dacRate + 1: the first two rows give 1099336 / 1104 and
// 995775 / 1000, both about 995.775. That is also why a rate of 0xFFFFFFFF wraps the divisor to
// zero, where the result must be 0.
TEST(AudioTimerCyclesTest, BufferDurationInCycles) {
    // Expected values computed separately in double precision.
    const AudioCase cases[] = {
        {1103, 0x1000, 1099336},            // 44095.84 Hz
        {0x3E7, 0x1000, 995775},            // 48681 Hz
        {0, 4, 0},                          // under one cycle truncates to 0
        {1103, 0, 0},                       // empty buffer: timer stays off
        {0xFFFFFFFF, 0x1000, 0},            // the divisor wraps to zero
        {0xFFFFFFFE, 0x3FFF8, 2975482261u}, // beyond the signed 32-bit range
        {0xFFFFFFFE, 0xFFFFFFFF, 600285184},// beyond 32 bits: the low word counts
    };
    for (const AudioCase& c : cases) {
        EXPECT_EQ(AudioTimerCycles(c.dacRate, c.length), c.expected) << c.dacRate << " " << c.length;
    }
}

// The audio timer is one-shot: firing disarms it, unlike VI, which schedules itself again. The AI
// line must show up in AudioIntrReg, in the MI register and as IP2 in the cause.
TEST_F(EventTimersTest, EndOfAudioBufferClearsStatusAndRaisesTheAiLine) {
    cpu.MiRegs[MI_INTR_MASK_REG] = MI_INTR_AI;
    cpu.AiRegs[AI_STATUS_REG] = AI_STATUS_BUSY | AI_STATUS_FULL;
    cpu.ArmTimer(ViTimer, 5000);
    cpu.ArmTimer(AudioTimer, 300);
    m.Advance(302);
    EXPECT_EQ(cpu.AiRegs[AI_STATUS_REG], 0u);
    EXPECT_EQ(timers.TimerArmed[AudioTimer], 0u);
    EXPECT_EQ(cpu.AudioIntrReg, MI_INTR_AI);
    EXPECT_EQ(cpu.MiRegs[MI_INTR_REG] & MI_INTR_AI, MI_INTR_AI);
    EXPECT_EQ(cpu.CP0[FAKE_CAUSE_REGISTER] & CAUSE_IP2, CAUSE_IP2);
    EXPECT_EQ(timers.NextEventKind, ViTimer);
    EXPECT_EQ(timers.Timer, 5000 - 302);
}

// Arming with 0 clears the armed flag but does not pick again, so the event already chosen keeps
// its 300 cycles. The cleared AI status proves that it fired.
TEST_F(EventTimersTest, DisarmingTheNextKindStillLetsItFireOnce) {
    cpu.ArmTimer(ViTimer, 5000);
    cpu.ArmTimer(AudioTimer, 300);
    cpu.ArmTimer(AudioTimer, 0);
    EXPECT_EQ(timers.TimerArmed[AudioTimer], 0u);
    EXPECT_EQ(timers.NextEventKind, AudioTimer);
    EXPECT_EQ(timers.Timer, 300);

    cpu.AiRegs[AI_STATUS_REG] = AI_STATUS_BUSY;
    m.Advance(302);
    EXPECT_EQ(cpu.AiRegs[AI_STATUS_REG], 0u);
    EXPECT_EQ(timers.NextEventKind, ViTimer);
    EXPECT_EQ(timers.Timer, 5000 - 302);
}

TEST_F(EventTimersTest, DueTimesStayExactWhenSumsLeaveTheSignedRange) {
    cpu.ArmTimer(ViTimer, 1000);
    timers.Timer = -100;  // the VI event is overdue by 100 cycles
    // Relative to the overdue VI event, audio is due at 0x7FFFFFF0 + 100 = 0x80000054, which is
    // negative as a signed value. It must still rank behind VI.
    cpu.ArmTimer(AudioTimer, 0x7FFFFFF0);
    EXPECT_EQ(timers.NextEventKind, ViTimer);
    EXPECT_EQ(timers.Timer, -100);

    // VI is 102 cycles late by now, so its default interval of 500000 is shortened by that much.
    m.Advance(2);  // the VI event fires and the next one is picked
    EXPECT_EQ(timers.NextEventKind, ViTimer);
    EXPECT_EQ(timers.Timer, 500000 - 102);
    EXPECT_EQ(WrapAdd(timers.TimerDue[AudioTimer], timers.Timer), 0x7FFFFFF0 - 2)
        << "cycles left until the end of the audio buffer";
}

// With no kind armed there is nothing to pick, and the call must return with NO_TIMER_EVENT and no
// message when the caller is not the machine's own CPU thread.
TEST(NoActiveTimersTest, PickingWithNothingArmedOffTheCpuThreadComesBack) {
    ErrorCapture errors;
    CpuTestMachine m;
    auto body = [&m] { m.cpu.PickNextTimer(); };
    EXPECT_TRUE(ReturnsOnCpuLikeThread(body)) << "only the machine's own CPU thread may be ended";
    EXPECT_EQ(m.cpu.EventTimers.NextEventKind, NO_TIMER_EVENT);
    EXPECT_TRUE(errors.Messages().empty()) << "the start reports what the load left";
}

}  // namespace
