/*
 * Runs a batch of programs under qemu, executes the same linked code in an interpreter machine,
 * and compares the two final states. RunBoth takes the qemu results first, because the interpreter
 * needs the code bytes and the start and end addresses they carry. One InterpreterMachine serves
 * the whole batch, so SetState must come before each program and GetState before the next
 * SetState. The progress fields in InterpreterBatch tell RunBoth afterwards which programs did not
 * finish.
 */
#include "tests/machine/qemu/ReferenceHarness.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

#include "machine/CPU.h"
#include "machine/InterpreterCPU.h"
#include "machine/Memory.h"
#include "platform/Thread.h"
#include "player/UsfPlayer.h"
#include "tests/machine/qemu/QemuRunner.h"

namespace {

// Where the linked code sits in RDRAM; the code pages and the data page are
// mapped at the addresses qemu runs them at.
constexpr uint32_t kCodeRdram = 0x100000;
constexpr uint32_t kDataPage = 0x1000;
constexpr uint32_t kStepLimit = 100000;
// FCSR cause and flag bits: qemu records them, the r4300i core does not.
constexpr uint32_t kFcsrCauseAndFlags = 0x0003F07C;

// cpu is declared last because it is given pointers to mem and player; the pointer back from mem
// is set in the constructor body.
struct InterpreterMachine {
    Memory mem{false};
    UsfPlayer player;
    CPU cpu{&player, &mem};

    InterpreterMachine() {
        mem.Cpu = &cpu;
        mem.RebuildMaps();
        cpu.ResetRegisters();
        cpu.interpreterCpu = std::make_unique<InterpreterCPU>(&cpu);
    }

    // An entry is the host address minus the virtual page, so adding a full virtual address to it
    // gives the host byte. Mapping page 0x1000 to offset 0x1000 therefore stores plain N64MEM.
    void Map(uint32_t virtualPage, uint32_t rdramOffset) {
        const MapEntry entry = reinterpret_cast<MapEntry>(mem.N64MEM + rdramOffset) - virtualPage;
        mem.TLB_ReadMap[virtualPage >> 12] = entry;
        mem.TLB_WriteMap[virtualPage >> 12] = entry;
    }

    // The image is big-endian, while RDRAM holds each word in host order: the bytes 24 02 00 01
    // are stored as the value 0x24020001. Both offsets advance together, so code that is
    // contiguous in the image stays contiguous in RDRAM.
    void LoadCode(const std::vector<uint8_t>& code) {
        for (size_t at = 0; at + 4 <= code.size(); at += 4) {
            const uint32_t word = (uint32_t{code[at]} << 24) | (uint32_t{code[at + 1]} << 16) |
                                  (uint32_t{code[at + 2]} << 8) | code[at + 3];
            std::memcpy(mem.N64MEM + kCodeRdram + at, &word, 4);
        }
        for (uint32_t page = 0; page < code.size(); page += 0x1000) {
            Map(kCodeBase + page, kCodeRdram + page);
        }
        Map(kDataPage, kDataPage);
    }

    void SetState(const Program& p) {
        const MachineState& s = p.initial;
        for (int i = 0; i < 32; ++i) {
            cpu.GPR[i].UDW = s.gpr[i];
            cpu.FPR[i].UDW = s.fpr[i];
        }
        cpu.GPR[0].UDW = 0;
        cpu.HI.UDW = s.hi;
        cpu.LO.UDW = s.lo;
        cpu.CP0[STATUS_REGISTER] = STATUS_CU1 | (p.fr ? STATUS_FR : 0);
        // Must follow the Status write, since FR decides how register numbers map to FPR slots.
        cpu.SetFpuLocations();
        // As CTC1 would set them.
        cpu.FPCR[FPCR_FCSR] = s.fcsr;
        // Writing FCSR directly bypasses CTC1, so the matching rounding control is set by hand.
        // The index is the MIPS rounding mode: an fcsr of 1, toward zero, picks 0x300.
        static constexpr uint32_t kRounding[4] = {0, 0x300, 0x200, 0x100};
        cpu.interpreterCpu->RoundingControl = kRounding[s.fcsr & 3];
        // Words are in host order, so a big-endian byte address is XORed with 3: data[0], at
        // 0x1240, lands at offset 0x1243. GetState reverses this the same way.
        for (uint32_t i = 0; i < kDataBytes; ++i) {
            mem.N64MEM[(kDataAddress + i) ^ 3] = s.data[i];
        }
        cpu.NextInstruction = IN_SEQUENCE;
        cpu.WaitMode = 0;
        // No timer event falls due inside a test program.
        cpu.EventTimers.Timer = 0x7FFFFFFF;
    }

    MachineState GetState() const {
        MachineState s;
        for (int i = 0; i < 32; ++i) {
            s.gpr[i] = cpu.GPR[i].UDW;
            s.fpr[i] = cpu.FPR[i].UDW;
        }
        s.hi = cpu.HI.UDW;
        s.lo = cpu.LO.UDW;
        s.fcsr = cpu.FPCR[FPCR_FCSR];
        for (uint32_t i = 0; i < kDataBytes; ++i) {
            s.data[i] = mem.N64MEM[(kDataAddress + i) ^ 3];
        }
        return s;
    }
};

// What the interpreter thread works through; plain data only, since an
// unknown instruction ends the thread from inside ExecuteOne.
struct InterpreterBatch {
    InterpreterMachine* machine;
    const std::vector<Program>* programs;
    const QemuBatch* qemu;
    std::vector<Outcome>* outcomes;
    // Advances only after a result is stored, so if the thread ends early it still names the
    // program that was running.
    size_t next;
    // Index plus one of a program that hit kStepLimit; 0 means none did.
    size_t timedOut;
};

void RunInterpreterBatch(void* arg) {
    auto* batch = static_cast<InterpreterBatch*>(arg);
    InterpreterMachine& m = *batch->machine;
    // Host floating-point control belongs to the running thread, so it is prepared here and not in
    // RunBoth. The loop repeats the call once SetState has stored the program's own rounding mode.
    m.cpu.interpreterCpu->PrepareHostFpu();
    for (; batch->next < batch->programs->size(); ++batch->next) {
        const size_t i = batch->next;
        const Program& p = (*batch->programs)[i];
        m.SetState(p);
        m.cpu.interpreterCpu->PrepareHostFpu();
        m.cpu.PROGRAM_COUNTER = batch->qemu->starts[i];
        const uint32_t end = batch->qemu->ends[i];
        uint32_t steps = 0;
        // The address alone is not enough: with a branch still pending, NextInstruction is not
        // IN_SEQUENCE and the program has not finished.
        while (!(m.cpu.PROGRAM_COUNTER == end && m.cpu.NextInstruction == IN_SEQUENCE) && steps < kStepLimit) {
            m.cpu.interpreterCpu->ExecuteOne();
            ++steps;
        }
        if (steps == kStepLimit) {
            batch->timedOut = i + 1;
        }
        (*batch->outcomes)[i].interpreter = m.GetState();
    }
}

}  // namespace

std::vector<Outcome> RunBoth(const std::vector<Program>& programs) {
    std::vector<Outcome> outcomes(programs.size());
    const QemuBatch qemu = RunUnderQemu(programs);
    for (size_t i = 0; i < programs.size(); ++i) {
        if (i < qemu.results.size()) {
            outcomes[i].reference = qemu.results[i];
            if (programs[i].adjustReference) {
                programs[i].adjustReference(outcomes[i].reference);
            }
        } else {
            outcomes[i].failure = qemu.error;
        }
    }
    if (qemu.code.empty()) {
        return outcomes;
    }

    InterpreterMachine machine;
    if (!machine.mem.IsReady()) {
        for (Outcome& o : outcomes) o.failure = "the machine's memory could not be built";
        return outcomes;
    }
    machine.LoadCode(qemu.code);
    InterpreterBatch batch{&machine, &programs, &qemu, &outcomes, 0, 0};
    Thread thread;
    if (!thread.Start(RunInterpreterBatch, &batch) || !thread.Join(60000)) {
        for (Outcome& o : outcomes) o.failure = "the interpreter thread did not run to its end";
        return outcomes;
    }
    // With 5 programs and next left at 2, programs 2, 3 and 4 are marked; 0 and 1 keep their
    // results.
    for (size_t i = batch.next; i < programs.size(); ++i) {
        outcomes[i].failure = "the interpreter ended its thread (see the message shown)";
    }
    if (batch.timedOut != 0) {
        outcomes[batch.timedOut - 1].failure = "the interpreter did not reach the program's end";
    }
    return outcomes;
}

// An all-ones exponent with a zero fraction is an infinity, so 0x7FF0000000000000 is rejected and
// 0x7FF0000000000001 accepted. The sign is ignored.
bool IsNanDouble(uint64_t bits) {
    return ((bits >> 52) & 0x7FF) == 0x7FF && (bits & 0xFFFFFFFFFFFFFull) != 0;
}

bool IsNanSingle(uint32_t bits) { return ((bits >> 23) & 0xFF) == 0xFF && (bits & 0x7FFFFF) != 0; }

std::string DescribeDifferences(const Program& program, const MachineState& expected, const MachineState& actual) {
    std::string out;
    char line[160];
    auto compare = [&](const char* what, int index, uint64_t e, uint64_t a) {
        if (e != a) {
            std::snprintf(line, sizeof line, "%s%d: expected 0x%016" PRIX64 ", got 0x%016" PRIX64 "\n", what, index, e, a);
            out += line;
        }
    };
    for (int i = 1; i < 32; ++i) compare("gpr ", i, expected.gpr[i], actual.gpr[i]);
    compare("hi", 0, expected.hi, actual.hi);
    compare("lo", 0, expected.lo, actual.lo);
    const int slots = program.fr ? 32 : 16;
    for (int i = 0; i < slots; ++i) {
        const uint64_t e = expected.fpr[i], a = actual.fpr[i];
        // AsSingle excuses only the low word; the high words must still match exactly, or the slot
        // is reported.
        const bool bothNan = (program.nanCompare == Program::NanCompare::AsDouble && IsNanDouble(e) && IsNanDouble(a)) ||
                             (program.nanCompare == Program::NanCompare::AsSingle && IsNanSingle(static_cast<uint32_t>(e)) &&
                              IsNanSingle(static_cast<uint32_t>(a)) && (e >> 32) == (a >> 32));
        if (!bothNan) compare("fpr slot ", i, e, a);
    }
    // The interpreter is expected to leave the masked bits as they started, so they come from the
    // initial state. If qemu turns 0 into 0x1004, the expected value is still 0, while a changed
    // rounding mode or condition bit is reported.
    const uint32_t expectedFcsr = (expected.fcsr & ~kFcsrCauseAndFlags) | (program.initial.fcsr & kFcsrCauseAndFlags);
    compare("fcsr", 0, expectedFcsr, actual.fcsr);
    for (uint32_t i = 0; i < kDataBytes; ++i) compare("data byte ", static_cast<int>(i), expected.data[i], actual.data[i]);
    return out;
}
