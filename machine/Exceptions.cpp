/*
 * Enters CPU exceptions by filling in the CP0 registers and moving PROGRAM_COUNTER to a vector.
 * The raising methods write Cause first and then call EnterException, which ORs the delay-slot bit
 * into it; in the other order that bit would be lost. A TLB miss with EXL already set bypasses
 * EnterException.
 */
#include "machine/CPU.h"
#include "machine/Memory.h"
#include "platform/DisplayError.h"

void CPU::EnterException(bool inDelaySlot, uint32_t vector) {
    if (inDelaySlot) {
        CP0[CAUSE_REGISTER] |= CAUSE_BD;
        // A fault in a delay slot records the branch before it, so that returning runs the branch
        // again and its decision is not lost.
        CP0[EPC_REGISTER] = PROGRAM_COUNTER - 4;
    } else {
        CP0[EPC_REGISTER] = PROGRAM_COUNTER;
    }
    CP0[STATUS_REGISTER] |= STATUS_EXL;
    PROGRAM_COUNTER = vector;
}

void CPU::RaiseAddressError(bool inDelaySlot, uint32_t badAddress, bool load) {
    DisplayError("AddressError");
    if (CP0[STATUS_REGISTER] & STATUS_EXL) {
        DisplayError("EXL set in AddressError Exception");
    }
    if (CP0[STATUS_REGISTER] & STATUS_ERL) {
        DisplayError("ERL set in AddressError Exception");
    }
    CP0[BAD_VADDR_REGISTER] = badAddress;
    CP0[CAUSE_REGISTER] = load ? EXC_ADEL : EXC_ADES;
    EnterException(inDelaySlot, GENERAL_EXCEPTION_VECTOR);
}

void CPU::DoCopUnusableException(bool inDelaySlot, int coprocessor) {
    CP0[CAUSE_REGISTER] = EXC_CPU | (coprocessor == 1 ? CAUSE_CE1 : 0);
    EnterException(inDelaySlot, GENERAL_EXCEPTION_VECTOR);
}

void CPU::DoSysCallException(bool inDelaySlot) {
    CP0[CAUSE_REGISTER] = EXC_SYSCALL;
    EnterException(inDelaySlot, GENERAL_EXCEPTION_VECTOR);
}

void CPU::DoTLBMiss(bool inDelaySlot, uint32_t badAddress) {
    CP0[BAD_VADDR_REGISTER] = badAddress;
    // The upper Context bits and the low four are kept. For 0x00403004 the page part becomes
    // 0x2010, and EntryHi gets 0x00402000, the start of the 8 KB page pair.
    CP0[CONTEXT_REGISTER] = (CP0[CONTEXT_REGISTER] & 0xFF80000F) | ((badAddress >> 9) & 0x007FFFF0);
    CP0[ENTRYHI_REGISTER] = badAddress & 0xFFFFE000;
    if (CP0[STATUS_REGISTER] & STATUS_EXL) {
        // A miss inside a handler keeps the outer exception's EPC and BD.
        CP0[CAUSE_REGISTER] = (CP0[CAUSE_REGISTER] & CAUSE_BD) | EXC_TLBL;
        PROGRAM_COUNTER = GENERAL_EXCEPTION_VECTOR;
        return;
    }
    CP0[CAUSE_REGISTER] = EXC_TLBL;
    // An entry that exists but does not allow the access is no refill case.
    EnterException(inDelaySlot, mem->HasMapping(badAddress) ? GENERAL_EXCEPTION_VECTOR : TLB_REFILL_VECTOR);
}
