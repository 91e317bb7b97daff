/*
 * Restores a whole machine from one flat image. The magic number and the RDRAM size are checked
 * first, then memory is resized, the timers are reset and the register groups, TLB, RDRAM and SP
 * memory are copied in. State that depends on those copies is rebuilt last, so the order of the
 * final calls matters.
 */
#include <cstring>

#include "machine/CPU.h"
#include "machine/Memory.h"
#include "platform/DisplayError.h"
#include "player/Audio.h"

namespace {

uint32_t StateWord(const uint8_t* state, uint32_t offset) {
    uint32_t value;
    std::memcpy(&value, state + offset, sizeof(value));
    return value;
}

// The byte count comes from the array's own type, so a group takes as many bytes from the image as
// its field holds.
template <typename T, size_t N>
void CopyGroup(T (&group)[N], const uint8_t* state, uint32_t offset) {
    std::memcpy(group, state + offset, sizeof(group));
}

void CopyGroup(uint32_t* group, size_t words, const uint8_t* state, uint32_t offset) {
    std::memcpy(group, state + offset, words * sizeof(uint32_t));
}

static_assert(SaveStateOffset::Rdram + kRdram8MB + kSpMemoryBytes <= SAVE_STATE_BYTES,
              "an 8 MB state fits in the image");

}  // namespace

bool CPU::LoadSaveState(const uint8_t* state) {
    namespace at = SaveStateOffset;
    if (StateWord(state, at::Magic) != SAVE_STATE_MAGIC) {
        return false;
    }
    // The size decides how many bytes are copied, so it is checked before
    // anything changes.
    const uint32_t rdramBytes = StateWord(state, at::RdramSize);
    if (rdramBytes != kRdram4MB && rdramBytes != kRdram8MB) {
        DisplayError("The save state declares %u bytes of RDRAM; only 4 MB and 8 MB exist", rdramBytes);
        return false;
    }

    if (!mem->SetRdramSize(rdramBytes)) {
        return false;
    }
    ResetTimers();
    const uint32_t nextVi = StateWord(state, at::NextViCount);
    // Zero leaves ViTimer as ResetTimers left it.
    if (nextVi != 0) {
        ArmTimer(ViTimer, static_cast<int32_t>(nextVi));
    }

    PROGRAM_COUNTER = StateWord(state, at::ProgramCounter);
    CopyGroup(RegisterFile.GPR, state, at::GPR);
    CopyGroup(RegisterFile.FPR, state, at::FPR);
    CopyGroup(CP0, 32, state, at::CP0);
    CopyGroup(RegisterFile.FPCR, state, at::FPCR);
    std::memcpy(&HI.UDW, state + at::HI, sizeof(HI.UDW));
    std::memcpy(&LO.UDW, state + at::LO, sizeof(LO.UDW));
    CopyGroup(RegisterFile.RdramRegs, state, at::RdramRegs);
    CopyGroup(RegisterFile.SpRegs, state, at::SpRegs);
    CopyGroup(RegisterFile.DpcRegs, state, at::DpcRegs);
    CopyGroup(RegisterFile.MiRegs, state, at::MiRegs);
    CopyGroup(RegisterFile.ViRegs, state, at::ViRegs);
    CopyGroup(RegisterFile.AiRegs, state, at::AiRegs);
    CopyGroup(RegisterFile.PiRegs, state, at::PiRegs);
    CopyGroup(RegisterFile.RiRegs, state, at::RiRegs);
    CopyGroup(RegisterFile.SiRegs, state, at::SiRegs);
    CopyGroup(mem->TlbEntries, state, at::TlbEntries);
    CopyGroup(RegisterFile.PifRam, state, at::PifRam);
    std::memcpy(mem->N64MEM, state + at::Rdram, rdramBytes);
    // SP memory follows RDRAM directly, so its position moves with the declared size: with 4 MB it
    // starts 4 MB after at::Rdram.
    std::memcpy(mem->DMEM, state + at::Rdram + rdramBytes, kSpMemoryBytes);

    CP0[FAKE_CAUSE_REGISTER] = 0;
    ChangeCompareTimer();
    // This has to follow the group copies, or the status saved in the image would come back.
    AiRegs[AI_STATUS_REG] = 0;
    audio->SetFrequency(0);
    mem->RebuildMaps();
    if (AiRegs[AI_LEN_REG] != 0) {
        ArmTimer(AudioTimer, static_cast<int32_t>(AudioTimerCycles(AiRegs[AI_DACRATE_REG], AiRegs[AI_LEN_REG])));
    }
    // The register layout depends on the FR bit of the CP0 status, so this must run after CP0 is
    // restored.
    SetFpuLocations();
    CheckInterrupts();
    return true;
}
