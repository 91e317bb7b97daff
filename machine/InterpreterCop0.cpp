/*
 * Implements the system side of the instruction set: moves to and from the CP0 registers, TLB
 * maintenance, the return from an exception, and SYSCALL, BREAK, SYNC and TEQ. A CP0 write is
 * sorted by register number first, because some registers feed derived state (the compare timer,
 * the FPU register layout, interrupt delivery) that must be brought up to date after the new value
 * is stored. TLB writes also drop the interpreter's remembered fetch page.
 */
#include "machine/InterpreterCPU.h"
#include "machine/InterpreterOps.h"
#include "machine/Memory.h"

// COP0 moves, the TLB instructions, ERET and the system instructions.

using namespace interp;

namespace {

enum class Mtc0Kind { Plain, Context, Count, Compare, Status, Cause, Unsupported };

constexpr Mtc0Kind Mtc0KindOf(uint32_t reg) {
    // Register numbers not listed, such as 1 (Random), end in Unsupported, and a write to them
    // stops the emulation through R4300i_UnknownOpcode.
    switch (reg) {
    case 0: case 2: case 3: case 5: case 6: case 10: case 14: case 16: case 18: case 19:
    case 28: case 29: case 30:
        return Mtc0Kind::Plain;
    case 4: return Mtc0Kind::Context;
    case 9: return Mtc0Kind::Count;
    case 11: return Mtc0Kind::Compare;
    case 12: return Mtc0Kind::Status;
    case 13: return Mtc0Kind::Cause;
    default: return Mtc0Kind::Unsupported;
    }
}

}  // namespace

void InterpreterCPU::r4300i_MFC0(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    // The 32-bit register is sign-extended to fill the 64-bit GPR: 0x80000000 reads as
    // 0xFFFFFFFF80000000.
    cpu.GPR[RtField(cpu.Opcode)].UDW = SignExtend32(cpu.CP0[RdField(cpu.Opcode)]);
}

void InterpreterCPU::r4300i_MTC0(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    const uint32_t reg = RdField(cpu.Opcode);
    const uint32_t value = cpu.GPR[RtField(cpu.Opcode)].UW[0];
    switch (Mtc0KindOf(reg)) {
    case Mtc0Kind::Plain:
        cpu.CP0[reg] = value;
        break;
    case Mtc0Kind::Context:
        cpu.CP0[CONTEXT_REGISTER] = value & 0xFF800000;
        break;
    case Mtc0Kind::Count:
        cpu.CP0[COUNT_REGISTER] = value;
        // The timer depends on the distance from Count to Compare, so it is recomputed after
        // either one is written.
        cpu.ChangeCompareTimer();
        break;
    case Mtc0Kind::Compare:
        cpu.CP0[COMPARE_REGISTER] = value;
        // Writing Compare is how a guest acknowledges the timer interrupt, so its pending bit is
        // dropped here.
        cpu.CP0[FAKE_CAUSE_REGISTER] &= ~CAUSE_IP7;
        cpu.ChangeCompareTimer();
        break;
    case Mtc0Kind::Status: {
        // The comparison has to precede the store. The FPU locations are redone only on a real
        // change, whereas interrupts are checked every time, since the new value may enable one
        // already pending.
        const bool changed = cpu.CP0[STATUS_REGISTER] != value;
        cpu.CP0[STATUS_REGISTER] = value;
        if (changed) {
            cpu.SetFpuLocations();
        }
        cpu.CheckInterrupts();
        break;
    }
    case Mtc0Kind::Cause:
        // The written value is not used: only the pending software bits and
        // the coprocessor/branch-delay bits are cleared.
        cpu.CP0[CAUSE_REGISTER] &= 0x0FFFFCFF;
        break;
    case Mtc0Kind::Unsupported:
        R4300i_UnknownOpcode(self);
        break;
    }
}

void InterpreterCPU::r4300i_TLBR(InterpreterCPU* self) { self->Cpu->mem->TLB_Read(self->Cpu->CP0); }

void InterpreterCPU::r4300i_TLBWI(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    cpu.mem->WriteTLBEntry(cpu.CP0[INDEX_REGISTER] & 0x1F, cpu.CP0, cpu.PROGRAM_COUNTER);
    // The instruction after this one may be mapped elsewhere now; without this it would still be
    // fetched from the old page.
    self->ForgetFetchPage();
}

void InterpreterCPU::r4300i_TLBWR(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    // ExecuteOne steps Random before calling the handler, so a Random of 10 ahead of this
    // instruction writes entry 9, provided Wired is not above 9.
    cpu.mem->WriteTLBEntry(cpu.CP0[RANDOM_REGISTER] & 0x1F, cpu.CP0, cpu.PROGRAM_COUNTER);
    self->ForgetFetchPage();
}

void InterpreterCPU::r4300i_TLBP(InterpreterCPU* self) { self->Cpu->mem->TLB_Probe(self->Cpu->CP0); }

void InterpreterCPU::r4300i_ERET(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    uint32_t& status = cpu.CP0[STATUS_REGISTER];
    cpu.NextInstruction = JUMP;
    // ERL takes precedence over EXL, and only the flag that chose the return address is cleared,
    // so with both set a second ERET is needed to clear EXL.
    if ((status & STATUS_ERL) != 0) {
        cpu.JumpToLocation = cpu.CP0[ERROREPC_REGISTER];
        status &= ~STATUS_ERL;
    } else {
        cpu.JumpToLocation = cpu.CP0[EPC_REGISTER];
        status &= ~STATUS_EXL;
    }
    // Dropping the link makes an SC that follows the return fail, so an interrupted LL/SC sequence
    // starts over. Interrupts are checked last, once the cleared flag can let them through.
    cpu.LLBit = 0;
    cpu.CheckInterrupts();
}

void InterpreterCPU::r4300i_SPECIAL_SYSCALL(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    cpu.DoSysCallException(InDelaySlot(cpu));
    EndWithException(cpu);
}

// BREAK does not trap: it idles the machine until the next VI interrupt by
// making every fetch find the next timer event due.
void InterpreterCPU::r4300i_SPECIAL_BREAK(InterpreterCPU* self) { self->Cpu->WaitMode = 1; }

void InterpreterCPU::r4300i_SPECIAL_SYNC(InterpreterCPU*) {}
void InterpreterCPU::r4300i_SPECIAL_TEQ(InterpreterCPU*) {}
