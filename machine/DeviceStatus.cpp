/*
 * Applies writes to the SP, DPC and MI registers, where the written value is a set of clear and
 * set commands and not the new contents. Tables of bit pairs describe the commands, and the
 * functions add the side effects: dropping an interrupt, checking interrupts or running the RSP.
 * The CPU members pass RegModValue to the same functions.
 */
#include "machine/CPU.h"
#include "machine/DeviceEffects.h"

namespace {

constexpr uint32_t SP_SET_CLEAR_INTR = 0x8;

constexpr BitPair kSpStatusPairs[] = {
    {0x1, 0x2, SP_STATUS_HALT},
    {0x4, 0, SP_STATUS_BROKE},
    {0x20, 0x40, 0x20},           // single step
    {0x80, 0x100, 0x40},          // interrupt on break
    {0x200, 0x400, 0x80},         // signals 0..7
    {0x800, 0x1000, 0x100},
    {0x2000, 0x4000, 0x200},
    {0x8000, 0x10000, 0x400},
    {0x20000, 0x40000, 0x800},
    {0x80000, 0x100000, 0x1000},
    {0x200000, 0x400000, 0x2000},
    {0x800000, 0x1000000, 0x4000},
};

constexpr uint32_t DPC_CLR_FREEZE = 0x4;
constexpr BitPair kDpcStatusPairs[] = {
    {0x1, 0x2, 0x1},              // XBUS DMEM DMA
    {DPC_CLR_FREEZE, 0x8, 0x2},   // freeze
    {0x10, 0x20, 0x4},            // flush
};

constexpr uint32_t MI_MODE_INIT_LENGTH = 0x7F;
constexpr uint32_t MI_CLR_DP_INTR = 0x800;
constexpr BitPair kMiModePairs[] = {
    {0x80, 0x100, 0x80},          // init mode
    {0x200, 0x400, 0x100},        // ebus test mode
    {0x1000, 0x2000, 0x200},      // RDRAM register mode
};

constexpr BitPair kMiIntrMaskPairs[] = {
    {0x1, 0x2, MI_INTR_SP},
    {0x4, 0x8, MI_INTR_SI},
    {0x10, 0x20, MI_INTR_AI},
    {0x40, 0x80, MI_INTR_VI},
    {0x100, 0x200, MI_INTR_PI},
    {0x400, 0x800, MI_INTR_DP},
};

}  // namespace

void WriteSpStatus(CPU& cpu, uint32_t value) {
    uint32_t& status = cpu.SpRegs[SP_STATUS_REG];
    status = ApplyBitPairs(status, value, kSpStatusPairs);
    if (value & SP_SET_CLEAR_INTR) {
        cpu.MiRegs[MI_INTR_REG] &= ~MI_INTR_SP;
        cpu.CheckInterrupts();
    }
    // This runs on every write, after the status has been updated, so the RSP sees the new bits.
    cpu.RunRsp();
}

void WriteDpcStatus(CPU& cpu, uint32_t value) {
    uint32_t& status = cpu.DpcRegs[DPC_STATUS_REG];
    status = ApplyBitPairs(status, value, kDpcStatusPairs);
    if ((value & DPC_CLR_FREEZE) && (cpu.SpRegs[SP_STATUS_REG] & (SP_STATUS_HALT | SP_STATUS_BROKE)) == 0) {
        cpu.RunRsp();
    }
}

void WriteMiMode(CPU& cpu, uint32_t value, bool checkInterrupts) {
    uint32_t& mode = cpu.MiRegs[MI_MODE_REG];
    // The low seven bits are replaced outright, the others change only through pairs: mode 0x185
    // written with 0x10 becomes 0x190.
    mode = (mode & ~MI_MODE_INIT_LENGTH) | (value & MI_MODE_INIT_LENGTH);
    mode = ApplyBitPairs(mode, value, kMiModePairs);
    if (value & MI_CLR_DP_INTR) {
        cpu.MiRegs[MI_INTR_REG] &= ~MI_INTR_DP;
        if (checkInterrupts) {
            cpu.CheckInterrupts();
        }
    }
}

void WriteMiIntrMask(CPU& cpu, uint32_t value) {
    uint32_t& mask = cpu.MiRegs[MI_INTR_MASK_REG];
    // Interrupts not named in the value keep their mask bit: 0x81 clears SP, sets VI and leaves
    // the rest.
    mask = ApplyBitPairs(mask, value, kMiIntrMaskPairs);
}

void CPU::ChangeMiIntrMask() { WriteMiIntrMask(*this, RegModValue); }

void CPU::ChangeMiModeReg() { WriteMiMode(*this, RegModValue, false); }

void CPU::ChangeSpStatus() { WriteSpStatus(*this, RegModValue); }

void CPU::UpdateCurrentHalfLine() {
    const int32_t timer = EventTimers.Timer;
    // A negative count would turn into a huge unsigned number in the division below.
    if (timer < 0) {
        HalfLine = 0;
        return;
    }
    // The low bit is dropped to make room for the field: a timer of 4600 gives 3, then 2, and 3
    // when ViField is 1.
    HalfLine = ((static_cast<uint32_t>(timer) / 1500) & ~1u) + ViField;
}
