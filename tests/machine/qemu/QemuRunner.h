#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/machine/qemu/ReferenceHarness.h"

// Where the runner's code is linked, under qemu and in the interpreter's
// address space alike.
constexpr uint32_t kCodeBase = 0x10000000;
// The state block the runner reads and writes per program.
constexpr uint32_t kStateBlockBytes = kDataAddress + kDataBytes - 0x1000;

struct QemuBatch {
    std::vector<MachineState> results;  // one per program that completed
    std::vector<uint32_t> starts;       // each program's first instruction
    std::vector<uint32_t> ends;         // where the interpreter stops
    std::vector<uint8_t> code;          // the linked code, from kCodeBase on
    std::string error;
};

// Builds one runner for the batch and runs it in one qemu process.
QemuBatch RunUnderQemu(const std::vector<Program>& programs);
