/*
 * Derives the IP2 cause bit from the masked MI interrupts, flags deliverable ones in CPU_Action,
 * and enters the general exception vector on request.
 */
#include "machine/CPU.h"

void CPU::CheckInterrupts() {
    uint32_t& intr = MiRegs[MI_INTR_REG];
    intr = (intr & ~MI_INTR_AI) | (AudioIntrReg & MI_INTR_AI);
    if (MiRegs[MI_INTR_MASK_REG] & intr) {
        CP0[FAKE_CAUSE_REGISTER] |= CAUSE_IP2;
    } else {
        CP0[FAKE_CAUSE_REGISTER] &= ~CAUSE_IP2;
    }
    // IP2 is updated before this test, so a request arriving while interrupts are disabled stays
    // recorded.
    const uint32_t status = CP0[STATUS_REGISTER];
    if (!InterruptsEnabled(status)) {
        return;
    }
    if ((status & CP0[FAKE_CAUSE_REGISTER] & STATUS_IM) != 0 && CPU_Action.InterruptPending == 0) {
        CPU_Action.InterruptPending = 1;
        CPU_Action.DoSomething = 1;
    }
}

void CPU::RaiseInterrupt(bool inDelaySlot) {
    if (!InterruptsEnabled(CP0[STATUS_REGISTER])) {
        return;
    }
    // Assigned whole, so nothing from an earlier exception's Cause remains.
    CP0[CAUSE_REGISTER] = CP0[FAKE_CAUSE_REGISTER] | EXC_INT;
    EnterException(inDelaySlot, GENERAL_EXCEPTION_VECTOR);
}
