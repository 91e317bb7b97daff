#include "machine/CPU.h"

#include <chrono>
#include <cstring>

#include "machine/InterpreterCPU.h"
#include "machine/Memory.h"
#include "platform/DisplayError.h"
#include "platform/FpuControl.h"
#include "platform/Sleep.h"
#include "platform/ThreadPriority.h"
#include "player/Audio.h"
#include "player/UsfPlayer.h"
#include "player/MessageText.h"
#include "rsp/RSP.h"

const int CPU::ThreadPriorities[7] = {-15, -2, -1, 0, 1, 2, 15};

namespace {

// Each of the two stop rounds waits this long for the thread to end.
constexpr int kStopRoundMs = 100;

// The machine whose CPU thread the calling thread is, if any.
thread_local const CPU* machineOfThisThread = nullptr;

}  // namespace

void CpuActions::Clear() {
    DoSomething = 0;
    StopRequested = 0;
    CheckInterruptsPending = 0;
    InterruptPending = 0;
}

CPU::CPU(UsfPlayer* player, Memory* mem)
    : Opcode(0),
      NextInstruction(IN_SEQUENCE),
      JumpToLocation(0),
      CyclesPerOp(2),
      SaveMemoryKind(0),
      WaitMode(0),
      ThreadStarted(0),
      AudioIntrReg(0),
      CoreChoice(0),
      PriorityIndex(0),
      PifRam(nullptr),
      ViInterval(500000),
      player(player),
      PROGRAM_COUNTER(0),
      HalfLine(0),
      RegModValue(0),
      ViField(0),
      LLBit(0),
      LLAddr(0),
      mem(mem),
      recompilerCpu(nullptr),
      Signature(0),
      Reports(player != nullptr ? player->reports : ownReports) {
    CPU_Action.Clear();
    ResetTimers();
    audio = std::make_unique<Audio>(this);
    std::memset(&RegisterFile, 0, sizeof(RegisterFile));
    std::memset(FPRDoubleLocation, 0, sizeof(FPRDoubleLocation));
    std::memset(FPRFloatLocation, 0, sizeof(FPRFloatLocation));
    BindRegisters();
    Signature = CPU_SIGNATURE;
}

CPU::~CPU() {
    StopCpuThread();
    if (threadLeftRunning) {
        // The thread may still reach every object the machine owns.
        interpreterCpu.release();
        audio.release();
        rsp.release();
    } else {
        interpreterCpu.reset();
        audio.reset();
        rsp.reset();
    }
    // Volatile so that the store survives as the object's last word: hosts
    // look at it to tell a destroyed machine from a live one.
    *static_cast<volatile uint32_t*>(&Signature) = 0;
}

void CPU::BindRegisters() {
    PROGRAM_COUNTER = RegisterFile.PC;
    GPR = RegisterFile.GPR;
    FPR = RegisterFile.FPR;
    CP0 = RegisterFile.CP0;
    FPCR = RegisterFile.FPCR;
    HI = RegisterFile.HI;
    LO = RegisterFile.LO;
    RdramRegs = RegisterFile.RdramRegs;
    SpRegs = RegisterFile.SpRegs;
    DpcRegs = RegisterFile.DpcRegs;
    MiRegs = RegisterFile.MiRegs;
    ViRegs = RegisterFile.ViRegs;
    AiRegs = RegisterFile.AiRegs;
    PiRegs = RegisterFile.PiRegs;
    RiRegs = RegisterFile.RiRegs;
    SiRegs = RegisterFile.SiRegs;
    PifRam = RegisterFile.PifRam;
}

void CPU::ResetRegisters() {
    std::memset(&RegisterFile, 0, sizeof(RegisterFile));
    PROGRAM_COUNTER = 0;
    HI.UDW = 0;
    LO.UDW = 0;

    CP0[RANDOM_REGISTER] = 31;
    CP0[CONTEXT_REGISTER] = 0x007FFFF0;
    CP0[BAD_VADDR_REGISTER] = 0xFFFFFFFF;
    CP0[COUNT_REGISTER] = 0x5000;
    CP0[ENTRYHI_REGISTER] = 0xFFFFE0FF;
    CP0[CAUSE_REGISTER] = 0x5C;
    CP0[EPC_REGISTER] = 0xFFFFFFFF;
    CP0[CONFIG_REGISTER] = 0x0006E463;
    CP0[ERROREPC_REGISTER] = 0xFFFFFFFF;
    FPCR[FPCR_REVISION] = 0x511;
    MiRegs[MI_VERSION_REG] = 0x02020102;
    SpRegs[SP_STATUS_REG] = SP_STATUS_HALT;
    SetFpuLocations();
}

void CPU::StartCpuThread(const uint8_t* saveState) {
    StopCpuThread();
    if (threadLeftRunning) {
        DisplayError("The previous CPU thread is still running; the machine cannot start again");
        return;
    }
    CPU_Action.Clear();
    mem->RomWritePending = 0;
    mem->ForgetTlb();
    ResetRegisters();
    interpreterCpu = std::make_unique<InterpreterCPU>(this);

    ResetTimers();
    ArmTimer(ViTimer, 5000);
    ChangeCompareTimer();

    ViField = 0;
    ThreadStarted = 1;
    WaitMode = 0;
    // The save state does not carry the AI latch: a line the last run left
    // raised would otherwise reach the restarted game as a fresh interrupt.
    AudioIntrReg = 0;
    LoadSaveState(saveState);
    rsp = std::make_unique<RSP>(this);
    if (EventTimers.NextEventKind == NO_TIMER_EVENT) {
        DisplayError("%s", NO_ACTIVE_TIMERS_MESSAGE);
        return;
    }

    switch (CoreChoice) {
    case 0:
        break;
    case 1:
        DisplayError("The recompiling CPU core is not part of this build; the interpreter runs instead");
        // As the core (not as the recompiler's helper) the interpreter serves
        // the game's idle loops itself.
        CoreChoice = 0;
        break;
    default:
        DisplayError("Unhandled CPU %d", static_cast<int>(CoreChoice));
        return;
    }
    CpuThread.Start(CpuThreadEntry, this);
}

void CPU::CpuThreadEntry(void* self) {
    CPU* cpu = static_cast<CPU*>(self);
    machineOfThisThread = cpu;
    SetCurrentThreadPriority(ThreadPriorities[cpu->PriorityIndex]);
    // Game code expects double-precision x87 results.
    SetX87Precision(X87Precision::Double);
    InterpreterCPU::RunInterpreter(cpu->interpreterCpu.get());
}

bool CPU::OnOwnCpuThread() const {
    return machineOfThisThread == this;
}

void CPU::StopCpuThread() {
    if (!ThreadStarted) {
        return;
    }
    // Cooperative: the CPU thread sees the request at its next taken jump and
    // ends itself. The first round only watches, so that the thread is not
    // abandoned before the second request had its chance.
    CPU_Action.StopRequested = 1;
    CPU_Action.DoSomething = 1;
    const auto roundEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopRoundMs);
    while (CpuThread.IsRunning() && std::chrono::steady_clock::now() < roundEnd) {
        SleepMs(1);
    }
    if (CpuThread.IsRunning()) {
        CPU_Action.StopRequested = 1;
        CPU_Action.DoSomething = 1;
    }
    // A thread that does not stop is reported by the thread layer; its
    // machine stays in memory, since the thread may still touch it.
    if (!CpuThread.Join(kStopRoundMs)) {
        threadLeftRunning = true;
    }
    ThreadStarted = 0;
}

void CPU::DoSomething() {
    if (CPU_Action.StopRequested) {
        EndCurrentThread();
    }
    if (CPU_Action.CheckInterruptsPending) {
        CPU_Action.CheckInterruptsPending = 0;
        CheckInterrupts();
    }
    if (CPU_Action.InterruptPending) {
        CPU_Action.InterruptPending = 0;
        RaiseInterrupt(false);
    }
    CPU_Action.DoSomething = CPU_Action.InterruptPending ? 1 : 0;
    // The host may have asked to stop while this ran; its flag must survive
    // the store above.
    if (CPU_Action.StopRequested) {
        CPU_Action.DoSomething = 1;
    }
}

void CPU::InPermLoop() {
    if (CPU_Action.InterruptPending) {
        return;
    }
    const uint32_t status = CP0[STATUS_REGISTER];
    if (!InterruptsEnabled(status) || (status & STATUS_IM) == 0) {
        DisplayError("%s", GetMessageText(MsgPermanentLoop));
        EndCurrentThread();
    }
    // Nothing but an interrupt can leave the loop: skip ahead to the next event.
    if (EventTimers.Timer > 0) {
        CP0[COUNT_REGISTER] += static_cast<uint32_t>(EventTimers.Timer) + 1;
        EventTimers.Timer = -1;
    }
}

void CPU::RunRsp() {
    if (SpRegs[SP_STATUS_REG] & (SP_STATUS_HALT | SP_STATUS_BROKE)) {
        return;
    }
    if (rsp) {
        rsp->RunTask(100);
    }
}
