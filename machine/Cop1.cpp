/*
 * Decodes coprocessor 1 instructions through two levels of tables. r4300i_COP1 checks that the
 * coprocessor is usable and picks an entry by the rs field; the branch entry then selects by rt,
 * and the S, D, W and L entries by funct. BuildCop1Tables must have filled the tables before the
 * first dispatch. RoundingControl links the parts: CTC1 derives it from FCSR, and the format
 * dispatchers load it into the host FPU before each operation.
 */
#include "machine/CPU.h"
#include "machine/InterpreterCPU.h"
#include "machine/InterpreterOps.h"
#include "platform/FpuControl.h"

// The COP1 register model, its dispatch, the moves and the control words.

using namespace interp;

// The pointers are computed once from the current FR bit, so this must run again whenever that bit
// changes.
void CPU::SetFpuLocations() {
    if ((CP0[STATUS_REGISTER] & STATUS_FR) != 0) {
        for (int i = 0; i < 32; ++i) {
            FPRFloatLocation[i] = &FPR[i].F[0];
            FPRDoubleLocation[i] = &FPR[i].D;
        }
    } else {
        // Sixteen 64-bit registers seen as 32 words: an even register and
        // the following odd one share a slot (low word, high word).
        for (int i = 0; i < 32; ++i) {
            // Register 5 as a float is FPR[2].F[1], while doubles 4 and 5 both point to FPR[2].D.
            FPRFloatLocation[i] = &FPR[i >> 1].F[i & 1];
            FPRDoubleLocation[i] = &FPR[i >> 1].D;
        }
    }
}

void InterpreterCPU::ApplyRounding(uint32_t roundingControl) {
    // x87 rounding-control values are the FpuRounding numbers shifted by 8.
    const FpuRounding wanted = static_cast<FpuRounding>((roundingControl >> 8) & 3);
    // The host mode is written only when it differs, as this runs before every format instruction.
    if (GetFpuRounding() != wanted) {
        SetFpuRounding(wanted);
    }
}

void InterpreterCPU::PrepareHostFpu() {
    // At extended precision the x87 would round a result twice, once in the register and again
    // when stored as a double.
    SetX87Precision(X87Precision::Double);
    ApplyRounding(RoundingControl);
}

void InterpreterCPU::r4300i_COP1(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    // The second-level handlers do not repeat this check, so they rely on being reached from here.
    // The return keeps the instruction from running after its exception.
    if (!Cop1Usable(cpu)) {
        cpu.DoCopUnusableException(InDelaySlot(cpu), 1);
        EndWithException(cpu);
        return;
    }
    self->Cop1Table[RsField(cpu.Opcode)](self);
}

void InterpreterCPU::r4300i_COP1_BC(InterpreterCPU* self) { self->Cop1BcTable[RtField(self->Cpu->Opcode)](self); }

void InterpreterCPU::r4300i_COP1_S(InterpreterCPU* self) {
    // The mode is loaded anew each time because the fixed-direction conversions leave theirs in
    // the host: after TRUNC_W_S it still rounds toward zero, which would spoil a following ADD_S.
    ApplyRounding(self->RoundingControl);
    self->Cop1STable[FunctField(self->Cpu->Opcode)](self);
}

void InterpreterCPU::r4300i_COP1_D(InterpreterCPU* self) {
    ApplyRounding(self->RoundingControl);
    self->Cop1DTable[FunctField(self->Cpu->Opcode)](self);
}

void InterpreterCPU::r4300i_COP1_W(InterpreterCPU* self) {
    ApplyRounding(self->RoundingControl);
    self->Cop1WTable[FunctField(self->Cpu->Opcode)](self);
}

void InterpreterCPU::r4300i_COP1_L(InterpreterCPU* self) {
    ApplyRounding(self->RoundingControl);
    self->Cop1LTable[FunctField(self->Cpu->Opcode)](self);
}

// Moves: ft is the rt field, fs the rd field.

void InterpreterCPU::r4300i_MFC1(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    // The word is sign-extended to fill the 64-bit register: 0x80000000 becomes
    // 0xFFFFFFFF80000000.
    cpu.GPR[RtField(cpu.Opcode)].UDW = SignExtend32(ReadFpr<uint32_t>(cpu, RdField(cpu.Opcode)));
}

void InterpreterCPU::r4300i_DMFC1(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    cpu.GPR[RtField(cpu.Opcode)].UDW = ReadFpr<uint64_t>(cpu, RdField(cpu.Opcode));
}

void InterpreterCPU::r4300i_MTC1(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    WriteFpr<uint32_t>(cpu, RdField(cpu.Opcode), cpu.GPR[RtField(cpu.Opcode)].UW[0]);
}

void InterpreterCPU::r4300i_DMTC1(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    WriteFpr<uint64_t>(cpu, RdField(cpu.Opcode), cpu.GPR[RtField(cpu.Opcode)].UDW);
}

void InterpreterCPU::r4300i_CFC1(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    const uint32_t fs = RdField(cpu.Opcode);
    // For any other control register number, rt keeps its old value.
    if (fs == FPCR_REVISION || fs == FPCR_FCSR) {
        cpu.GPR[RtField(cpu.Opcode)].UDW = SignExtend32(cpu.FPCR[fs]);
    }
}

void InterpreterCPU::r4300i_CTC1(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    if (RdField(cpu.Opcode) != FPCR_FCSR) {
        return;
    }
    // FCSR rounding modes (nearest, zero, up, down) as x87 rounding control.
    static constexpr uint32_t kRoundingControl[4] = {0, 0x300, 0x200, 0x100};
    // The whole word is stored, including the condition bit that the C.cond handlers set, so a
    // game can change that flag here too.
    cpu.FPCR[FPCR_FCSR] = cpu.GPR[RtField(cpu.Opcode)].UW[0];
    // Low bits of 1 (toward zero) give 0x300. The host FPU itself is not touched until the next
    // format dispatch or PrepareHostFpu.
    self->RoundingControl = kRoundingControl[cpu.FPCR[FPCR_FCSR] & 3];
}

void InterpreterCPU::BuildCop1Tables() {
    // Every slot first gets the unknown-opcode handler, so an encoding without an instruction
    // never calls a null pointer.
    for (Handler& h : Cop1Table) h = R4300i_UnknownOpcode;
    for (Handler& h : Cop1BcTable) h = R4300i_UnknownOpcode;
    for (Handler& h : Cop1STable) h = R4300i_UnknownOpcode;
    for (Handler& h : Cop1DTable) h = R4300i_UnknownOpcode;
    for (Handler& h : Cop1WTable) h = R4300i_UnknownOpcode;
    for (Handler& h : Cop1LTable) h = R4300i_UnknownOpcode;

    Cop1Table[0] = r4300i_MFC1;
    Cop1Table[1] = r4300i_DMFC1;
    Cop1Table[2] = r4300i_CFC1;
    Cop1Table[4] = r4300i_MTC1;
    Cop1Table[5] = r4300i_DMTC1;
    Cop1Table[6] = r4300i_CTC1;
    Cop1Table[8] = r4300i_COP1_BC;
    Cop1Table[16] = r4300i_COP1_S;
    Cop1Table[17] = r4300i_COP1_D;
    Cop1Table[20] = r4300i_COP1_W;
    Cop1Table[21] = r4300i_COP1_L;

    Cop1BcTable[0] = r4300i_BC1F;
    Cop1BcTable[1] = r4300i_BC1T;
    Cop1BcTable[2] = r4300i_BC1FL;
    Cop1BcTable[3] = r4300i_BC1TL;

    // funct: S handler, D handler (null = no instruction).
    struct FormatSlot {
        uint32_t funct;
        Handler s;
        Handler d;
    };
    static const FormatSlot kFormatSlots[] = {
        {0, r4300i_ADD_S, r4300i_ADD_D},
        {1, r4300i_SUB_S, r4300i_SUB_D},
        {2, r4300i_MUL_S, r4300i_MUL_D},
        {3, r4300i_DIV_S, r4300i_DIV_D},
        {4, r4300i_SQRT_S, r4300i_SQRT_D},
        {5, r4300i_ABS_S, r4300i_ABS_D},
        {6, r4300i_MOV_S, r4300i_MOV_D},
        {7, r4300i_NEG_S, r4300i_NEG_D},
        {9, r4300i_TRUNC_L_S, r4300i_TRUNC_L_D},
        {10, r4300i_CEIL_L_S, r4300i_CEIL_L_D},
        {11, r4300i_FLOOR_L_S, r4300i_FLOOR_L_D},
        {12, r4300i_ROUND_W_S, r4300i_ROUND_W_D},
        {13, r4300i_TRUNC_W_S, r4300i_TRUNC_W_D},
        {14, r4300i_CEIL_W_S, r4300i_CEIL_W_D},
        {15, r4300i_FLOOR_W_S, r4300i_FLOOR_W_D},
        {32, nullptr, r4300i_CVT_S_D},
        {33, r4300i_CVT_D_S, nullptr},
        {36, r4300i_CVT_W_S, r4300i_CVT_W_D},
        {37, r4300i_CVT_L_S, r4300i_CVT_L_D},
    };
    for (const FormatSlot& slot : kFormatSlots) {
        // A null entry keeps the unknown-opcode handler, as for funct 32 in the S table.
        if (slot.s != nullptr) Cop1STable[slot.funct] = slot.s;
        if (slot.d != nullptr) Cop1DTable[slot.funct] = slot.d;
    }
    // All sixteen conditions share one handler, which decodes the low funct bits itself: funct 50
    // gives 50 & 7 = 2, a test for equal.
    for (int funct = 48; funct < 64; ++funct) {
        Cop1STable[funct] = r4300i_C_S;
        Cop1DTable[funct] = r4300i_C_D;
    }
    Cop1WTable[32] = r4300i_CVT_S_W;
    Cop1WTable[33] = r4300i_CVT_D_W;
    Cop1LTable[32] = r4300i_CVT_S_L;
    Cop1LTable[33] = r4300i_CVT_D_L;
}
