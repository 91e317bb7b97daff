#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "machine/DeviceMessages.h"
#include "machine/EventTimers.h"
#include "machine/RegisterFile.h"
#include "platform/Thread.h"

class Audio;
class InterpreterCPU;
class Memory;
class RecompilerCPU;
class RSP;
class UsfPlayer;

// Delay-slot states. The values are shared with compiled code.
constexpr uint32_t IN_SEQUENCE = 0;
constexpr uint32_t DELAY_SLOT = 3;
constexpr uint32_t JUMP = 6;

constexpr uint32_t CPU_SIGNATURE = 0x1234;
constexpr uint32_t SAVE_STATE_MAGIC = 0x23D8A6C8;

// Save-state image: the size of the buffer a loader fills, and where each
// group lies in it (little-endian values).
constexpr uint32_t SAVE_STATE_BYTES = 8408760;
namespace SaveStateOffset {
constexpr uint32_t Magic = 0x000;
constexpr uint32_t RdramSize = 0x004;
constexpr uint32_t NextViCount = 0x048;
constexpr uint32_t ProgramCounter = 0x04C;
constexpr uint32_t GPR = 0x050;
constexpr uint32_t FPR = 0x150;
constexpr uint32_t CP0 = 0x250;
constexpr uint32_t FPCR = 0x2D0;
constexpr uint32_t HI = 0x350;
constexpr uint32_t LO = 0x358;
constexpr uint32_t RdramRegs = 0x360;
constexpr uint32_t SpRegs = 0x388;
constexpr uint32_t DpcRegs = 0x3B0;
constexpr uint32_t MiRegs = 0x3D8;
constexpr uint32_t ViRegs = 0x3E8;
constexpr uint32_t AiRegs = 0x420;
constexpr uint32_t PiRegs = 0x438;
constexpr uint32_t RiRegs = 0x46C;
constexpr uint32_t SiRegs = 0x48C;
constexpr uint32_t TlbEntries = 0x49C;  // 32 entries of 5 words
constexpr uint32_t PifRam = 0x71C;
constexpr uint32_t Rdram = 0x75C;  // then DMEM and IMEM, 4 KB each
}  // namespace SaveStateOffset

// Pending actions. The host thread raises StopRequested and DoSomething while
// the CPU thread runs; everything else is the CPU thread's own.
struct CpuActions {
    std::atomic<uint32_t> DoSomething;
    std::atomic<uint32_t> StopRequested;
    std::atomic<uint32_t> CheckInterruptsPending;
    std::atomic<uint32_t> InterruptPending;

    void Clear();
};
static_assert(sizeof(std::atomic<uint32_t>) == 4, "compiled code reads the flags as plain words");

// The emulated machine: registers, device registers, timers, pending actions
// and the delay-slot state that both CPU cores share.
class CPU {
public:
    CPU(UsfPlayer* player, Memory* mem);
    ~CPU();
    CPU(const CPU&) = delete;
    CPU& operator=(const CPU&) = delete;

    // --- machine object ---
    // Resets the machine, builds it from the save-state image (SAVE_STATE_BYTES
    // readable bytes) and starts the CPU thread. A refused image leaves the
    // power-on registers and the thread still starts; no thread starts for an
    // unknown core or when nothing is armed that could ever interrupt.
    void StartCpuThread(const uint8_t* saveState);
    // Asks the CPU thread to end and joins it; bounded, never forced.
    void StopCpuThread();
    // True when a CPU thread could not be stopped: it still runs and uses this
    // object and its Memory, so the owner must delete neither.
    bool ThreadLeftRunning() const { return threadLeftRunning; }
    // False, with nothing changed, when the image has the wrong magic or
    // declares an RDRAM size other than 4 or 8 MB (which is reported).
    bool LoadSaveState(const uint8_t* saveState);
    void ResetRegisters();
    // Serves CPU_Action; a stop request ends the CPU thread here.
    void DoSomething();
    // A jump to itself: skip to the next event, or end the thread when no
    // interrupt could ever leave the loop.
    void InPermLoop();
    void RunRsp();

    // --- timers, interrupts, exceptions ---
    // cycles = 0 disarms the kind without a new pick.
    void ArmTimer(int32_t kind, int32_t cycles);
    void PickNextTimer();
    void ChangeCompareTimer();
    void TimerDone();
    void ViTimerDone();
    void CheckInterrupts();
    void RaiseInterrupt(bool inDelaySlot);
    // The exception entries set EPC, Cause, Status EXL and the PC; the
    // instruction that raised one then continues at the new PC (JUMP).
    void RaiseAddressError(bool inDelaySlot, uint32_t badAddress, bool load);
    void DoCopUnusableException(bool inDelaySlot, int coprocessor);
    void DoTLBMiss(bool inDelaySlot, uint32_t badAddress);
    void DoSysCallException(bool inDelaySlot);

    // --- devices (register side effects, DMA, PIF RAM) ---
    void UpdateCurrentHalfLine();
    void PI_DMA_READ();
    void PI_DMA_WRITE();
    void SI_DMA_READ();
    void SI_DMA_WRITE();
    void SP_DMA_READ();
    void SP_DMA_WRITE();
    void PifRamRead();
    void PifRamWrite();
    // Compiled code hands the written value in RegModValue.
    void ChangeMiIntrMask();
    void ChangeMiModeReg();
    void ChangeSpStatus();

    // --- COP1 register layout ---
    void SetFpuLocations();

    // --- data, in this order ---
    CpuActions CPU_Action;
    ::EventTimers EventTimers;
    uint32_t Opcode;
    Thread CpuThread;
    uint32_t NextInstruction;
    uint32_t JumpToLocation;
    uint32_t CyclesPerOp;
    uint32_t SaveMemoryKind;
    uint32_t WaitMode;
    uint32_t ThreadStarted;
    uint32_t AudioIntrReg;
    uint32_t CoreChoice;
    uint32_t PriorityIndex;
    uint8_t* PifRam;
    uint32_t ViInterval;
    std::unique_ptr<Audio> audio;
    UsfPlayer* player;
    std::unique_ptr<RSP> rsp;
    uint32_t PROGRAM_COUNTER;
    uint32_t* CP0;
    uint32_t* FPCR;
    uint32_t* RdramRegs;
    uint32_t* SpRegs;
    uint32_t* DpcRegs;
    uint32_t* MiRegs;
    uint32_t* ViRegs;
    uint32_t* AiRegs;
    uint32_t* PiRegs;
    uint32_t* RiRegs;
    uint32_t* SiRegs;
    uint32_t HalfLine;
    uint32_t RegModValue;
    uint32_t ViField;
    uint32_t LLBit;
    uint32_t LLAddr;
    ::RegisterFile RegisterFile;
    double* FPRDoubleLocation[32];
    float* FPRFloatLocation[32];
    MipsRegister* GPR;
    MipsRegister* FPR;
    MipsRegister HI;
    MipsRegister LO;
    Memory* mem;
    std::unique_ptr<InterpreterCPU> interpreterCpu;
    // Stays null: this build has no recompiling core.
    RecompilerCPU* recompilerCpu;
    uint32_t Signature;
    // Reports of the devices and the audio output, each text shown once per
    // track: the player's filter, which outlives the machines a backward seek
    // rebuilds, or the machine's own when it has no player.
    MessageOnce ownReports;
    MessageOnce& Reports;

    // Win32 thread priorities by PriorityIndex.
    static const int ThreadPriorities[7];

private:
    void BindRegisters();
    void ResetTimers();
    bool EnableCompare() const;
    void EnterException(bool inDelaySlot, uint32_t vector);
    static void CpuThreadEntry(void* self);
    // True on the thread this machine started (only it may end itself).
    bool OnOwnCpuThread() const;

    bool threadLeftRunning = false;
};
