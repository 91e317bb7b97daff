/*
 * Checks the CP0 state that exception entry leaves behind in the emulated CPU. The tests write
 * registers directly, call one raise method and compare the results. A parameterised suite covers
 * what the exceptions share, in and out of a delay slot; the other tests cover fault reports,
 * blocked interrupts, the choice of vector on a TLB miss and a miss inside a running handler.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/machine/CpuTestMachine.h"

namespace {

constexpr uint32_t kFaultingPc = 0x80001000;

struct EntryCase {
    const char* name;
    std::function<void(CPU&, bool inDelaySlot)> raise;
    uint32_t expectedCause;  // without BD
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class ExceptionEntryTest : public ::testing::TestWithParam<std::tuple<EntryCase, bool>> {
protected:
    ErrorCapture errors;
    CpuTestMachine m;
};

TEST_P(ExceptionEntryTest, EntrySavesTheResumeAddressAndGoesToTheGeneralVector) {
    const EntryCase& c = std::get<0>(GetParam());
    const bool inDelaySlot = std::get<1>(GetParam());
    CPU& cpu = m.cpu;
    cpu.PROGRAM_COUNTER = kFaultingPc;
    // IE and the mask bit of IP2 (0x0400) are set while EXL and ERL are clear, so the interrupt
    // case is let through.
    cpu.CP0[STATUS_REGISTER] = 0x20008401;
    cpu.CP0[CAUSE_REGISTER] = CAUSE_BD | 0x3C;  // left over from an earlier exception
    // The line is pending in every case, but just the interrupt case expects IP2 in Cause; the
    // others must not pick it up.
    cpu.CP0[FAKE_CAUSE_REGISTER] = CAUSE_IP2;

    c.raise(cpu, inDelaySlot);
    EXPECT_EQ(cpu.PROGRAM_COUNTER, GENERAL_EXCEPTION_VECTOR);
    EXPECT_EQ(cpu.CP0[STATUS_REGISTER], 0x20008401u | STATUS_EXL);
    if (inDelaySlot) {
        EXPECT_EQ(cpu.CP0[EPC_REGISTER], kFaultingPc - 4) << "the branch is run again";
        EXPECT_EQ(cpu.CP0[CAUSE_REGISTER], c.expectedCause | CAUSE_BD);
    } else {
        EXPECT_EQ(cpu.CP0[EPC_REGISTER], kFaultingPc);
        // An exact comparison, so a stale BD or 0x3C that survived entry fails here.
        EXPECT_EQ(cpu.CP0[CAUSE_REGISTER], c.expectedCause);
    }
}

// Every entry must end at the general vector to fit the shared test body. That is why the TLB miss
// uses 0x80400000: the direct window counts as mapped, whereas a miss on an address without an
// entry goes to the refill vector.
const EntryCase kEntries[] = {
    {"Interrupt", [](CPU& cpu, bool ds) { cpu.RaiseInterrupt(ds); }, CAUSE_IP2 | EXC_INT},
    {"AddressErrorOnLoad", [](CPU& cpu, bool ds) { cpu.RaiseAddressError(ds, 0x80000001, true); }, EXC_ADEL},
    {"AddressErrorOnStore", [](CPU& cpu, bool ds) { cpu.RaiseAddressError(ds, 0x80000002, false); }, EXC_ADES},
    {"Cop1Unusable", [](CPU& cpu, bool ds) { cpu.DoCopUnusableException(ds, 1); }, EXC_CPU | CAUSE_CE1},
    {"SysCall", [](CPU& cpu, bool ds) { cpu.DoSysCallException(ds); }, EXC_SYSCALL},
    {"TlbMissInTheDirectWindow", [](CPU& cpu, bool ds) { cpu.DoTLBMiss(ds, 0x80400000); }, EXC_TLBL},
};

// Six entries times two flags give 12 tests, with names like SysCallInDelaySlot.
INSTANTIATE_TEST_SUITE_P(
    Entries, ExceptionEntryTest, ::testing::Combine(::testing::ValuesIn(kEntries), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<EntryCase, bool>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "InDelaySlot" : "InSequence");
    });

TEST(AddressErrorTest, ReportsTheFaultAndNestingAndKeepsTheAddress) {
    struct Case {
        uint32_t status;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {0x1, {"AddressError"}},
        {0x3, {"AddressError", "EXL set in AddressError Exception"}},
        {0x5, {"AddressError", "ERL set in AddressError Exception"}},
        {0x7, {"AddressError", "EXL set in AddressError Exception", "ERL set in AddressError Exception"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Fresh for each case, because the whole message list is compared and earlier reports
        // would add to it.
        ErrorCapture errors;
        CpuTestMachine m;
        m.cpu.CP0[STATUS_REGISTER] = c.status;
        m.cpu.RaiseAddressError(false, 0x80123457, true);
        EXPECT_EQ(errors.Messages(), c.messages);
        EXPECT_EQ(m.cpu.CP0[BAD_VADDR_REGISTER], 0x80123457u);
    }
}

TEST(RaiseInterruptTest, BlockedInterruptChangesNothing) {
    // IP7 is pending and its mask bit 0x8000 is set each time, so one condition alone blocks: IE
    // clear, then EXL (0x2), then ERL (0x4).
    for (uint32_t status : {0x8400u, 0x8403u, 0x8405u}) {
        SCOPED_TRACE(status);
        CpuTestMachine m;
        CPU& cpu = m.cpu;
        cpu.PROGRAM_COUNTER = kFaultingPc;
        cpu.CP0[STATUS_REGISTER] = status;
        cpu.CP0[FAKE_CAUSE_REGISTER] = CAUSE_IP7;
        const uint32_t cause = cpu.CP0[CAUSE_REGISTER];
        const uint32_t epc = cpu.CP0[EPC_REGISTER];
        cpu.RaiseInterrupt(false);
        EXPECT_EQ(cpu.PROGRAM_COUNTER, kFaultingPc);
        EXPECT_EQ(cpu.CP0[STATUS_REGISTER], status);
        EXPECT_EQ(cpu.CP0[CAUSE_REGISTER], cause);
        EXPECT_EQ(cpu.CP0[EPC_REGISTER], epc);
    }
}

class TlbMissTest : public ::testing::Test {
protected:
    CpuTestMachine m;
    CPU& cpu = m.cpu;

    // An entry for 0x00400000 whose even page is valid and whose odd page is not.
    void DefineHalfValidEntry() {
        TlbEntry& entry = m.mem.TlbEntries[3];
        entry.EntryDefined = 1;
        entry.PageMask = 0;
        entry.EntryHi = 0x00400000;
        entry.EntryLo0 = 0x00000016;
        entry.EntryLo1 = 0x00000040;
        m.mem.SetupTlbEntry(3);
    }
};

TEST_F(TlbMissTest, MissRecordsTheAddressForTheRefillHandler) {
    cpu.PROGRAM_COUNTER = 0x80000800;
    // All ones, so the result shows which bits are replaced: 0x12345678 >> 13 is 0x91A2, which
    // lands at bit 4 as 0x00091A20, while the top nine bits and the low four stay set.
    cpu.CP0[CONTEXT_REGISTER] = 0xFFFFFFFF;
    cpu.DoTLBMiss(false, 0x12345678);
    EXPECT_EQ(cpu.CP0[BAD_VADDR_REGISTER], 0x12345678u);
    EXPECT_EQ(cpu.CP0[CONTEXT_REGISTER], 0xFF891A2Fu) << "PTEBase kept, BadVPN2 from the address";
    // Bit 12 is dropped with the offset, because an entry maps a pair of 4 KB pages and that bit
    // only picks the half.
    EXPECT_EQ(cpu.CP0[ENTRYHI_REGISTER], 0x12344000u);
    EXPECT_EQ(cpu.CP0[CAUSE_REGISTER], EXC_TLBL);
}

TEST_F(TlbMissTest, VectorDependsOnWhetherAnEntryCoversTheAddress) {
    DefineHalfValidEntry();
    struct Case {
        uint32_t address;
        uint32_t vector;
    };
    const Case cases[] = {
        {0x00001000, TLB_REFILL_VECTOR},         // no entry at all
        {0xC0000000, TLB_REFILL_VECTOR},         // mapped segment without entry
        {0x00401000, GENERAL_EXCEPTION_VECTOR},  // entry exists, page invalid
        {0x00400FFC, GENERAL_EXCEPTION_VECTOR},  // entry exists and is valid
        {0x9FFFFFFC, GENERAL_EXCEPTION_VECTOR},  // direct window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        cpu.PROGRAM_COUNTER = 0x80000800;
        // The previous miss set EXL. Left in place, it would make this miss a nested one, which
        // keeps the old EPC and goes to the general vector.
        cpu.CP0[STATUS_REGISTER] = 0;
        cpu.CP0[CAUSE_REGISTER] = 0;
        cpu.DoTLBMiss(true, c.address);
        EXPECT_EQ(cpu.PROGRAM_COUNTER, c.vector);
        EXPECT_EQ(cpu.CP0[EPC_REGISTER], 0x800007FCu);
        EXPECT_EQ(cpu.CP0[CAUSE_REGISTER], EXC_TLBL | CAUSE_BD);
        EXPECT_EQ(cpu.CP0[STATUS_REGISTER], STATUS_EXL);
    }
}

// With EXL already set, EPC and BD still describe the outer exception, so BD stays although this
// miss is not in a delay slot. The exception code is replaced, the old IP2 bit goes, and BadVAddr
// takes the new address.
TEST_F(TlbMissTest, NestedMissKeepsTheOuterExceptionState) {
    cpu.PROGRAM_COUNTER = 0x80000190;
    cpu.CP0[STATUS_REGISTER] = STATUS_EXL | STATUS_IE;
    cpu.CP0[EPC_REGISTER] = 0x80201234;
    cpu.CP0[CAUSE_REGISTER] = CAUSE_BD | EXC_SYSCALL | CAUSE_IP2;
    cpu.DoTLBMiss(false, 0x00001000);  // no mapping, yet not the refill vector
    EXPECT_EQ(cpu.PROGRAM_COUNTER, GENERAL_EXCEPTION_VECTOR);
    EXPECT_EQ(cpu.CP0[EPC_REGISTER], 0x80201234u);
    EXPECT_EQ(cpu.CP0[CAUSE_REGISTER], CAUSE_BD | EXC_TLBL);
    EXPECT_EQ(cpu.CP0[STATUS_REGISTER], STATUS_EXL | STATUS_IE);
    EXPECT_EQ(cpu.CP0[BAD_VADDR_REGISTER], 0x00001000u);
}

}  // namespace
