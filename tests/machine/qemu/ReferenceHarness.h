#pragma once

// Runs short r4300i programs twice from the same registers: under qemu's
// R4000 in user mode (the independent reference) and under the interpreter,
// and hands back both final states.
//
// Every program of a batch is linked into one freestanding MIPS64 runner, so
// one qemu process runs the whole batch. The runner keeps its state block in
// the lowest 32 KB of the address space, where $0-relative loads and stores
// reach it without using any register: every GPR, HI, LO, FPR and FCSR is
// the program's own.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The data area a program may load from and store to, at the same address
// under both engines.
constexpr uint32_t kDataAddress = 0x1240;
constexpr uint32_t kDataBytes = 64;

struct MachineState {
    uint64_t gpr[32] = {};
    uint64_t hi = 0;
    uint64_t lo = 0;
    // FR = 1: register i. FR = 0: slot j holds $f(2j) in its low word and
    // $f(2j+1) in its high word (slots 16..31 unused).
    uint64_t fpr[32] = {};
    uint32_t fcsr = 0;
    uint8_t data[kDataBytes] = {};
};

struct Program {
    std::string name;
    // Assembly (noreorder, noat). The last instruction must not be a branch.
    std::string body;
    // What qemu runs instead, where its R4000 differs from the r4300i on a
    // point the test case explains; empty = the same body.
    std::string qemuBody;
    bool fr = true;
    MachineState initial;
    // Where qemu's R4000 gives a result the r4300i core defines otherwise:
    // turns qemu's final state into the expected one (the test says why).
    std::function<void(MachineState& reference)> adjustReference;
    // FPR slots holding NaNs on both sides compare equal: the host's default
    // NaN and NaN propagation differ from MIPS's, and payloads are not part
    // of the results the core defines. Singles are looked at in the low word.
    enum class NanCompare { Exact, AsDouble, AsSingle } nanCompare = NanCompare::Exact;
};

struct Outcome {
    MachineState reference;
    MachineState interpreter;
    std::string failure;  // set when either engine could not run the program
};

// Empty when the assembler, linker and qemu are all present, else the reason.
std::string MissingReferenceTools();

// Runs the batch under both engines.
std::vector<Outcome> RunBoth(const std::vector<Program>& programs);

// Differences between two final states of a program, one line each; empty
// when they agree. FCSR is compared without its cause and flag bits (the
// r4300i core records none), and FR = 0 compares the 16 used slots only.
std::string DescribeDifferences(const Program& program, const MachineState& expected, const MachineState& actual);

// True when the double in bits is a NaN (single: the float in the low word).
bool IsNanDouble(uint64_t bits);
bool IsNanSingle(uint32_t bits);
