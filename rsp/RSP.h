#pragma once

#include <cstdint>

class CPU;

// The machine's signal processor. Tasks run synchronously on the CPU thread,
// inside the register write that lets the RSP run.
class RSP {
public:
    explicit RSP(CPU* cpu);
    RSP(const RSP&) = delete;
    RSP& operator=(const RSP&) = delete;

    // Runs the task the game has placed in SP memory; returns `cycles`.
    uint32_t RunTask(uint32_t cycles);

    CPU* cpu;
};
