/*
 * Runs an r4300i guest one instruction at a time: RunInterpreter loops on ExecuteOne, which
 * fetches the word at PROGRAM_COUNTER, leaves it in CPU::Opcode, charges the clock and calls a
 * handler from tables indexed by fields of that word. Handlers read their operands back out of
 * Opcode and redirect the flow through NextInstruction and JumpToLocation, which ExecuteOne turns
 * into the next PROGRAM_COUNTER. Timers are served once a jump completes, pending actions there
 * and after a failed fetch. The permanent-loop test works out what a delay slot writes, to tell
 * whether a branch to itself can end.
 */
#include "machine/InterpreterCPU.h"

#include <cstring>

#include "machine/CPU.h"
#include "machine/InterpreterMemory.h"
#include "machine/InterpreterOps.h"
#include "machine/Memory.h"
#include "platform/DisplayError.h"
#include "platform/Thread.h"
#include "player/MessageText.h"

using namespace interp;

InterpreterCPU::InterpreterCPU(CPU* cpu) : Cpu(cpu) { BuildOpcodeTables(); }

// The floating-point mode belongs to the host thread, so it is prepared here, on the thread that
// goes on to execute, and not in the constructor.
void InterpreterCPU::RunInterpreter(InterpreterCPU* self) {
    self->PrepareHostFpu();
    self->Cpu->NextInstruction = IN_SEQUENCE;
    for (;;) {
        self->ExecuteOne();
    }
}

namespace {

// The rare paths of ExecuteOne, kept out of line so that the common path
// stays free of call set-up.
[[gnu::noinline]] void FetchFailed(CPU& cpu) {
    // InDelaySlot is asked before the next line resets NextInstruction, since that state tells a
    // miss in a delay slot from one in sequence.
    cpu.DoTLBMiss(InDelaySlot(cpu), cpu.PROGRAM_COUNTER);
    cpu.NextInstruction = IN_SEQUENCE;
    // The miss redirects like a jump: code that only ever runs off into
    // unmapped space must still see a stop request.
    if (cpu.CPU_Action.DoSomething.load(std::memory_order_relaxed)) {
        cpu.DoSomething();
    }
}

// The action flag is read after TimerDone has run, so an action raised by the timer is served in
// the same call and does not wait for the next jump.
[[gnu::noinline]] void ServeEvents(CPU& cpu) {
    if (cpu.EventTimers.Timer < 0) {
        cpu.TimerDone();
    }
    if (cpu.CPU_Action.DoSomething.load(std::memory_order_relaxed)) {
        cpu.DoSomething();
    }
}

}  // namespace

bool InterpreterCPU::FetchThroughMaps(uint32_t pc, uint32_t& opcode) {
    Memory& mem = *Cpu->mem;
    // The page is remembered only when the word lies in RDRAM. Stepping p back by the offset
    // within the page gives the host address of the page start, so later fetches need just an add.
    // Words from elsewhere go through SlowLoad each time and leave the remembered page as it was.
    if (const uint8_t* p = RdramAt(mem, mem.TLB_ReadMap, pc & ~3u)) {
        fetchPage = pc & ~0xFFFu;
        fetchBase = p - (pc & 0xFFC);
        std::memcpy(&opcode, p, 4);
        return true;
    }
    return SlowLoad(mem, pc, opcode);
}

void InterpreterCPU::ExecuteOne() {
    CPU& cpu = *Cpu;
    // While waiting, the timer is forced negative before every instruction, so the next completed
    // jump finds it due and calls TimerDone.
    if (cpu.WaitMode) {
        cpu.EventTimers.Timer = -1;
    }
    const uint32_t pc = cpu.PROGRAM_COUNTER;
    uint32_t opcode;
    // A pc of 0x80001234 matches a fetchPage of 0x80001000 and reads at offset 0x234. The "no
    // page" value 1 can never match, because the low twelve bits of the left side are clear.
    if ((pc & ~0xFFFu) == fetchPage) {
        std::memcpy(&opcode, fetchBase + (pc & 0xFFC), 4);
    } else if (!FetchThroughMaps(pc, opcode)) {
        FetchFailed(cpu);
        return;
    }
    cpu.Opcode = opcode;
    uint32_t* cp0 = cpu.CP0;
    cp0[COUNT_REGISTER] += cpu.CyclesPerOp;
    cpu.EventTimers.Timer = WrapSub(cpu.EventTimers.Timer, static_cast<int32_t>(cpu.CyclesPerOp));
    // Random counts down from 31 to Wired and wraps: with Wired at 5, a Random of 5 becomes 4,
    // which is below it, and so 31. The compare must be signed, as with Wired at 0 a Random of 0
    // becomes -1, which as an unsigned number would look large and never wrap.
    uint32_t random = cp0[RANDOM_REGISTER] - 1;
    if (static_cast<int32_t>(random) < static_cast<int32_t>(cp0[WIRED_REGISTER])) {
        random = 31;
    }
    cp0[RANDOM_REGISTER] = random;

    // SPECIAL, the most common group, goes to its table directly.
    const uint32_t op = OpField(opcode);
    (op == 0 ? SpecialTable[FunctField(opcode)] : MainTable[op])(this);
    // Handlers may write their result to r0 without a test; clearing it here keeps it zero for the
    // next instruction.
    cpu.GPR[0].UDW = 0;

    // A branch that sets DELAY_SLOT takes two steps. For a branch at 0x1000 to 0x2000, the first
    // step moves to 0x1004 and sets JUMP; after the instruction at 0x1004 has run, the JUMP case
    // loads 0x2000. A handler that sets JUMP itself, as ERET does, goes to its target with no
    // delay slot.
    switch (cpu.NextInstruction) {
    case IN_SEQUENCE:
        cpu.PROGRAM_COUNTER += 4;
        break;
    case DELAY_SLOT:
        cpu.NextInstruction = JUMP;
        cpu.PROGRAM_COUNTER += 4;
        break;
    case JUMP:
        cpu.PROGRAM_COUNTER = cpu.JumpToLocation;
        cpu.NextInstruction = IN_SEQUENCE;
        // Events are looked at only here, with PROGRAM_COUNTER already at the target and
        // NextInstruction back in sequence, so they never split a branch from its delay slot.
        if (cpu.EventTimers.Timer < 0 || cpu.CPU_Action.DoSomething.load(std::memory_order_relaxed)) {
            ServeEvents(cpu);
        }
        break;
    }
}

void InterpreterCPU::R4300i_UnknownOpcode(InterpreterCPU* self) {
    DisplayError("%s: %08XStoping Emulation !", GetMessageText(MsgUnhandledOpcode), self->Cpu->PROGRAM_COUNTER);
    EndCurrentThread();
}

// ExecuteOne goes straight to SpecialTable for op 0; this entry serves a dispatch made through
// MainTable.
void InterpreterCPU::r4300i_SPECIAL(InterpreterCPU* self) { self->SpecialTable[FunctField(self->Cpu->Opcode)](self); }
void InterpreterCPU::r4300i_REGIMM(InterpreterCPU* self) { self->RegimmTable[RtField(self->Cpu->Opcode)](self); }
void InterpreterCPU::r4300i_COP0(InterpreterCPU* self) { self->Cop0Table[RsField(self->Cpu->Opcode)](self); }
void InterpreterCPU::r4300i_COP0_CO(InterpreterCPU* self) { self->Cop0CoTable[FunctField(self->Cpu->Opcode)](self); }

// A branch to its own address repeats with the same outcome if its delay slot leaves reg1 and reg2
// alone, and only then is InPermLoop called. The address compare comes first, so ordinary branches
// never pay for reading the delay slot.
void InterpreterCPU::CheckSelfJump(uint32_t pc, uint32_t target, uint32_t reg1, uint32_t reg2) {
    if (target == pc && !DelaySlotTouchesBranch(pc, reg1, reg2) && Cpu->CoreChoice == 0) {
        Cpu->InPermLoop();
    }
}

namespace {

// The register an instruction writes, for the permanent-loop test: a
// register number, or one of the two answers that decide at once.
constexpr int kWritesNothing = -1;  // cannot change a branch condition
constexpr int kMayChangeFlow = -2;  // must be assumed to touch it

// Multiplies and divides (24 to 31) write only HI and LO, which no branch tests. Listed functs
// that jump, trap or have no handler count as changing the flow; the rest write rd, and rd 0 is no
// change at all.
int WrittenBySpecial(uint32_t op) {
    const uint32_t funct = FunctField(op);
    switch (funct) {
    case 1: case 5: case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15:
    case 21: case 40: case 41: case 48: case 49: case 50: case 51: case 52: case 53:
    case 54: case 55: case 57: case 61:
        return kMayChangeFlow;
    case 24: case 25: case 26: case 27: case 28: case 29: case 30: case 31:
        return kWritesNothing;
    default:
        return RdField(op) == 0 ? kWritesNothing : static_cast<int>(RdField(op));
    }
}

int WrittenBy(uint32_t op) {
    const uint32_t code = OpField(op);
    switch (code) {
    case 0:
        return WrittenBySpecial(op);
    case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15:
    case 24: case 25: case 26: case 27:
    case 32: case 33: case 34: case 35: case 36: case 37: case 38:
    case 49: case 53: case 55:
        return RtField(op) == 0 ? kWritesNothing : static_cast<int>(RtField(op));
    case 16:  // COP0
        // Rs values with this bit set are the ones BuildOpcodeTables sends to r4300i_COP0_CO. The
        // four TLB instructions pass; ERET falls to the default, as it leaves the loop.
        if ((RsField(op) & 0x10) != 0) {
            switch (FunctField(op)) {
            case 1: case 2: case 6: case 8:
                return kWritesNothing;
            default:
                return kMayChangeFlow;
            }
        }
        if (RsField(op) == 0) {
            return RtField(op) == 0 ? kWritesNothing : static_cast<int>(RtField(op));
        }
        return RsField(op) == 4 ? kWritesNothing : kMayChangeFlow;
    case 17:  // COP1
        if (RsField(op) == 0) {
            return RtField(op) == 0 ? kWritesNothing : static_cast<int>(RtField(op));
        }
        return kWritesNothing;
    case 40: case 41: case 42: case 43: case 46: case 47: case 57: case 61: case 63:
        return kWritesNothing;
    default:
        return kMayChangeFlow;
    }
}

}  // namespace

// Every doubt is answered with true, which merely keeps the loop running normally. A false given
// wrongly would have a loop that can end treated as permanent.
bool InterpreterCPU::DelaySlotTouchesBranch(uint32_t pc, uint32_t reg1, uint32_t reg2) {
    uint32_t delaySlot;
    if (!Access<uint32_t>::Load(*Cpu->mem, pc + 4, delaySlot)) {
        return true;
    }
    const int written = WrittenBy(delaySlot);
    if (written == kWritesNothing) {
        return false;
    }
    if (written == kMayChangeFlow) {
        return true;
    }
    return static_cast<uint32_t>(written) == reg1 || static_cast<uint32_t>(written) == reg2;
}

// Each of the five tables is first filled with the unknown-opcode handler, then overlaid, so that
// dispatch can call an entry without a null test. A nullptr in the lists below means "keep the
// filler".
void InterpreterCPU::BuildOpcodeTables() {
    for (Handler& h : MainTable) h = R4300i_UnknownOpcode;
    for (Handler& h : SpecialTable) h = R4300i_UnknownOpcode;
    for (Handler& h : RegimmTable) h = R4300i_UnknownOpcode;
    for (Handler& h : Cop0Table) h = R4300i_UnknownOpcode;
    for (Handler& h : Cop0CoTable) h = R4300i_UnknownOpcode;

    // The position is the op field, eight to a row: r4300i_LW is fourth in the fifth row, hence
    // 35. Inserting or dropping an entry shifts all that follow.
    const Handler main[64] = {
        r4300i_SPECIAL, r4300i_REGIMM, r4300i_J, r4300i_JAL, r4300i_BEQ, r4300i_BNE, r4300i_BLEZ, r4300i_BGTZ,
        r4300i_ADDI, r4300i_ADDIU, r4300i_SLTI, r4300i_SLTIU, r4300i_ANDI, r4300i_ORI, r4300i_XORI, r4300i_LUI,
        r4300i_COP0, r4300i_COP1, nullptr, nullptr, r4300i_BEQL, r4300i_BNEL, r4300i_BLEZL, r4300i_BGTZL,
        nullptr, r4300i_DADDIU, r4300i_LDL, r4300i_LDR, nullptr, nullptr, nullptr, nullptr,
        r4300i_LB, r4300i_LH, r4300i_LWL, r4300i_LW, r4300i_LBU, r4300i_LHU, r4300i_LWR, r4300i_LWU,
        r4300i_SB, r4300i_SH, r4300i_SWL, r4300i_SW, r4300i_SDL, r4300i_SDR, r4300i_SWR, r4300i_CACHE,
        r4300i_LL, r4300i_LWC1, nullptr, nullptr, nullptr, r4300i_LDC1, nullptr, r4300i_LD,
        r4300i_SC, r4300i_SWC1, nullptr, nullptr, nullptr, r4300i_SDC1, nullptr, r4300i_SD,
    };
    const Handler special[64] = {
        r4300i_SPECIAL_SLL, nullptr, r4300i_SPECIAL_SRL, r4300i_SPECIAL_SRA,
        r4300i_SPECIAL_SLLV, nullptr, r4300i_SPECIAL_SRLV, r4300i_SPECIAL_SRAV,
        r4300i_SPECIAL_JR, r4300i_SPECIAL_JALR, nullptr, nullptr,
        r4300i_SPECIAL_SYSCALL, r4300i_SPECIAL_BREAK, nullptr, r4300i_SPECIAL_SYNC,
        r4300i_SPECIAL_MFHI, r4300i_SPECIAL_MTHI, r4300i_SPECIAL_MFLO, r4300i_SPECIAL_MTLO,
        r4300i_SPECIAL_DSLLV, nullptr, r4300i_SPECIAL_DSRLV, r4300i_SPECIAL_DSRAV,
        r4300i_SPECIAL_MULT, r4300i_SPECIAL_MULTU, r4300i_SPECIAL_DIV, r4300i_SPECIAL_DIVU,
        r4300i_SPECIAL_DMULT, r4300i_SPECIAL_DMULTU, r4300i_SPECIAL_DDIV, r4300i_SPECIAL_DDIVU,
        r4300i_SPECIAL_ADD, r4300i_SPECIAL_ADDU, r4300i_SPECIAL_SUB, r4300i_SPECIAL_SUBU,
        r4300i_SPECIAL_AND, r4300i_SPECIAL_OR, r4300i_SPECIAL_XOR, r4300i_SPECIAL_NOR,
        nullptr, nullptr, r4300i_SPECIAL_SLT, r4300i_SPECIAL_SLTU,
        r4300i_SPECIAL_DADD, r4300i_SPECIAL_DADDU, r4300i_SPECIAL_DSUB, r4300i_SPECIAL_DSUBU,
        nullptr, nullptr, nullptr, nullptr, r4300i_SPECIAL_TEQ, nullptr, nullptr, nullptr,
        r4300i_SPECIAL_DSLL, nullptr, r4300i_SPECIAL_DSRL, r4300i_SPECIAL_DSRA,
        r4300i_SPECIAL_DSLL32, nullptr, r4300i_SPECIAL_DSRL32, r4300i_SPECIAL_DSRA32,
    };
    for (int i = 0; i < 64; ++i) {
        if (main[i] != nullptr) MainTable[i] = main[i];
        if (special[i] != nullptr) SpecialTable[i] = special[i];
    }

    RegimmTable[0] = r4300i_BLTZ;
    RegimmTable[1] = r4300i_BGEZ;
    RegimmTable[2] = r4300i_BLTZL;
    RegimmTable[3] = r4300i_BGEZL;
    RegimmTable[16] = r4300i_BLTZAL;
    RegimmTable[17] = r4300i_BGEZAL;

    Cop0Table[0] = r4300i_MFC0;
    Cop0Table[4] = r4300i_MTC0;
    // Bit 4 of rs selects this group whatever the lower four bits hold, so all sixteen slots share
    // one handler, which dispatches again on funct.
    for (int i = 16; i < 32; ++i) {
        Cop0Table[i] = r4300i_COP0_CO;
    }
    Cop0CoTable[1] = r4300i_TLBR;
    Cop0CoTable[2] = r4300i_TLBWI;
    Cop0CoTable[6] = r4300i_TLBWR;
    Cop0CoTable[8] = r4300i_TLBP;
    Cop0CoTable[24] = r4300i_ERET;

    BuildCop1Tables();
}
