#include "rsp/RSP.h"

#include "machine/CPU.h"

namespace {
constexpr uint32_t SP_STATUS_TASK_DONE = 0x203;  // halt, broke, signal 2
constexpr uint32_t SP_STATUS_INTR_BREAK = 0x40;
constexpr uint32_t DPC_STATUS_FREEZE = 0x2;
}  // namespace

RSP::RSP(CPU* cpu) : cpu(cpu) {}

uint32_t RSP::RunTask(uint32_t cycles) {
    // No task is executed yet: each one ends at once as a finished display
    // list does, with the interrupts the game waits for.
    cpu->MiRegs[MI_INTR_REG] |= MI_INTR_DP;
    cpu->SpRegs[SP_STATUS_REG] |= SP_STATUS_TASK_DONE;
    if (cpu->SpRegs[SP_STATUS_REG] & SP_STATUS_INTR_BREAK) {
        cpu->MiRegs[MI_INTR_REG] |= MI_INTR_SP;
    }
    cpu->CheckInterrupts();
    cpu->DpcRegs[DPC_STATUS_REG] &= ~DPC_STATUS_FREEZE;
    return cycles;
}
