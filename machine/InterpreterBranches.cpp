/*
 * Executes jumps and branches by recording what comes next instead of moving PROGRAM_COUNTER. A
 * handler sets JumpToLocation and a state in NextInstruction: DELAY_SLOT lets the following
 * instruction run first, JUMP skips it. The integer branches decide their condition and pass it to
 * Branch, and the J-type jumps share Jump; both report a target equal to their own address to
 * CheckSelfJump. Floating-point branches and register jumps set the same two fields without that
 * check.
 */
#include "machine/InterpreterCPU.h"
#include "machine/InterpreterOps.h"

using namespace interp;

namespace {

// The kinds differ only when the branch is not taken: Plain still runs the delay slot, Likely
// skips it.
enum class BranchKind { Plain, Likely };

// Out of line, so that the branch handlers need no call set-up of their own.
[[gnu::noinline]] void SelfJumpCheck(InterpreterCPU* self, uint32_t pc, uint32_t target, uint32_t reg1, uint32_t reg2) {
    self->CheckSelfJump(pc, target, reg1, reg2);
}

// A decided conditional branch at PROGRAM_COUNTER. Comparisons are made by
// the caller on the full 64-bit registers.
template <BranchKind kind>
void Branch(InterpreterCPU* self, bool taken, uint32_t reg1, uint32_t reg2) {
    CPU& cpu = *self->Cpu;
    const uint32_t pc = cpu.PROGRAM_COUNTER;
    if (taken) {
        cpu.NextInstruction = DELAY_SLOT;
        // The offset counts instructions from the delay slot. At 0x80001000 an offset of 3 leads
        // to 0x80001010, and -1 leads back to the branch itself, the case tested next.
        cpu.JumpToLocation = pc + 4 + (SImm32(cpu.Opcode) << 2);
        if (cpu.JumpToLocation == pc) {
            SelfJumpCheck(self, pc, cpu.JumpToLocation, reg1, reg2);
        }
    } else if (kind == BranchKind::Likely) {
        // The delay slot is skipped.
        cpu.NextInstruction = JUMP;
        cpu.JumpToLocation = pc + 8;
    } else {
        // Falling through still goes by way of the delay slot, so the place to continue is pc + 8,
        // not pc + 4.
        cpu.NextInstruction = DELAY_SLOT;
        cpu.JumpToLocation = pc + 8;
    }
}

const MipsRegister& Rs(const CPU& cpu) { return cpu.GPR[RsField(cpu.Opcode)]; }
const MipsRegister& Rt(const CPU& cpu) { return cpu.GPR[RtField(cpu.Opcode)]; }

template <BranchKind kind>
void BranchEqual(InterpreterCPU* self, bool wantEqual) {
    const CPU& cpu = *self->Cpu;
    // Comparing the outcome with wantEqual lets one body serve both BEQ and BNE. The register
    // numbers, not their values, are passed on for the self-jump check.
    Branch<kind>(self, (Rs(cpu).UDW == Rt(cpu).UDW) == wantEqual, RsField(cpu.Opcode), RtField(cpu.Opcode));
}

enum class Compare { LessEqualZero, GreaterZero, LessZero, GreaterEqualZero };

bool CompareWithZero(const CPU& cpu, Compare compare) {
    const MipsRegister& rs = Rs(cpu);
    switch (compare) {
    case Compare::LessEqualZero: return rs.DW <= 0;
    case Compare::GreaterZero: return rs.DW > 0;
    // W[1] is the upper word, and its sign is that of the whole 64-bit register. The two
    // comparisons above need all 64 bits because they must also tell zero from positive.
    case Compare::LessZero: return rs.W[1] < 0;
    case Compare::GreaterEqualZero: return rs.W[1] >= 0;
    }
    return false;
}

template <BranchKind kind>
void BranchZero(InterpreterCPU* self, Compare compare) {
    const CPU& cpu = *self->Cpu;
    // The second register number is 0, as the comparison is against zero.
    Branch<kind>(self, CompareWithZero(cpu, compare), RsField(cpu.Opcode), 0);
}

void BranchZeroAndLink(InterpreterCPU* self, Compare compare) {
    CPU& cpu = *self->Cpu;
    // The condition is decided before the link is written, so a branch that tests register 31 sees
    // its old value. The link is written even when the branch is not taken.
    const bool taken = CompareWithZero(cpu, compare);
    cpu.GPR[31].UDW = SignExtend32(cpu.PROGRAM_COUNTER + 8);
    Branch<BranchKind::Plain>(self, taken, RsField(cpu.Opcode), 0);
}

void Jump(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    cpu.NextInstruction = DELAY_SLOT;
    // The 26-bit field replaces the low 28 bits of the address, and the top four are kept. At
    // 0x80001000 a field of 0x400 gives 0x80001000, a jump to itself.
    cpu.JumpToLocation = (cpu.PROGRAM_COUNTER & 0xF0000000) | (TargetField(cpu.Opcode) << 2);
    if (cpu.JumpToLocation == cpu.PROGRAM_COUNTER) {
        SelfJumpCheck(self, cpu.PROGRAM_COUNTER, cpu.JumpToLocation, 0, 0);
    }
}

}  // namespace

void InterpreterCPU::r4300i_J(InterpreterCPU* self) { Jump(self); }

void InterpreterCPU::r4300i_JAL(InterpreterCPU* self) {
    Jump(self);
    // The return address lies beyond the delay slot and is stored sign-extended: a JAL at
    // 0x80001000 leaves 0xFFFFFFFF80001008.
    self->Cpu->GPR[31].UDW = SignExtend32(self->Cpu->PROGRAM_COUNTER + 8);
}

void InterpreterCPU::r4300i_SPECIAL_JR(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    cpu.NextInstruction = DELAY_SLOT;
    cpu.JumpToLocation = Rs(cpu).UW[0];
}

void InterpreterCPU::r4300i_SPECIAL_JALR(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    cpu.NextInstruction = DELAY_SLOT;
    // The target is read before the link is written, so the old value is used even when rd and rs
    // are the same register. Only its low word counts.
    cpu.JumpToLocation = Rs(cpu).UW[0];
    cpu.GPR[RdField(cpu.Opcode)].UDW = SignExtend32(cpu.PROGRAM_COUNTER + 8);
}

// The second argument is the outcome of the equality test on which the branch is taken.
void InterpreterCPU::r4300i_BEQ(InterpreterCPU* self) { BranchEqual<BranchKind::Plain>(self, true); }
void InterpreterCPU::r4300i_BNE(InterpreterCPU* self) { BranchEqual<BranchKind::Plain>(self, false); }
void InterpreterCPU::r4300i_BEQL(InterpreterCPU* self) { BranchEqual<BranchKind::Likely>(self, true); }
void InterpreterCPU::r4300i_BNEL(InterpreterCPU* self) { BranchEqual<BranchKind::Likely>(self, false); }
void InterpreterCPU::r4300i_BLEZ(InterpreterCPU* self) { BranchZero<BranchKind::Plain>(self, Compare::LessEqualZero); }
void InterpreterCPU::r4300i_BGTZ(InterpreterCPU* self) { BranchZero<BranchKind::Plain>(self, Compare::GreaterZero); }
void InterpreterCPU::r4300i_BLEZL(InterpreterCPU* self) { BranchZero<BranchKind::Likely>(self, Compare::LessEqualZero); }
void InterpreterCPU::r4300i_BGTZL(InterpreterCPU* self) { BranchZero<BranchKind::Likely>(self, Compare::GreaterZero); }
void InterpreterCPU::r4300i_BLTZ(InterpreterCPU* self) { BranchZero<BranchKind::Plain>(self, Compare::LessZero); }
void InterpreterCPU::r4300i_BGEZ(InterpreterCPU* self) { BranchZero<BranchKind::Plain>(self, Compare::GreaterEqualZero); }
void InterpreterCPU::r4300i_BLTZL(InterpreterCPU* self) { BranchZero<BranchKind::Likely>(self, Compare::LessZero); }
void InterpreterCPU::r4300i_BGEZL(InterpreterCPU* self) { BranchZero<BranchKind::Likely>(self, Compare::GreaterEqualZero); }
void InterpreterCPU::r4300i_BLTZAL(InterpreterCPU* self) { BranchZeroAndLink(self, Compare::LessZero); }
void InterpreterCPU::r4300i_BGEZAL(InterpreterCPU* self) { BranchZeroAndLink(self, Compare::GreaterEqualZero); }

// BC1F, BC1T and their likely forms branch on the FCSR condition bit and do
// not look for permanent loops.
namespace {

constexpr uint32_t kFcsrCondition = 0x800000;

template <BranchKind kind>
void BranchOnCondition(InterpreterCPU* self, bool wantSet) {
    CPU& cpu = *self->Cpu;
    // The condition is a single FCSR bit, so wantSet is all that separates the BC1T forms from the
    // BC1F forms.
    const bool set = (cpu.FPCR[FPCR_FCSR] & kFcsrCondition) != 0;
    const uint32_t pc = cpu.PROGRAM_COUNTER;
    if (set == wantSet) {
        cpu.NextInstruction = DELAY_SLOT;
        cpu.JumpToLocation = pc + 4 + (SImm32(cpu.Opcode) << 2);
    } else {
        // When not taken, both kinds continue at pc + 8; only the likely kind leaves out the
        // instruction at pc + 4.
        cpu.NextInstruction = kind == BranchKind::Likely ? JUMP : DELAY_SLOT;
        cpu.JumpToLocation = pc + 8;
    }
}

}  // namespace

void InterpreterCPU::r4300i_BC1F(InterpreterCPU* self) { BranchOnCondition<BranchKind::Plain>(self, false); }
void InterpreterCPU::r4300i_BC1T(InterpreterCPU* self) { BranchOnCondition<BranchKind::Plain>(self, true); }
void InterpreterCPU::r4300i_BC1FL(InterpreterCPU* self) { BranchOnCondition<BranchKind::Likely>(self, false); }
void InterpreterCPU::r4300i_BC1TL(InterpreterCPU* self) { BranchOnCondition<BranchKind::Likely>(self, true); }
