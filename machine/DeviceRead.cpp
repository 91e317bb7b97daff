/*
 * Answers word reads from device space. ROM is tried first, then the two registers whose values
 * are worked out on reading, then save space, and last a table of plain registers. An address that
 * none of them serves still gets a value, but the result is false.
 */
#include "machine/CPU.h"
#include "machine/DeviceAreas.h"
#include "machine/DeviceEffects.h"
#include "machine/Memory.h"
#include "player/Audio.h"

namespace {

struct RegisterRead {
    uint32_t first;
    uint32_t last;
    RegisterArray regs;
    uint32_t firstIndex;
};

constexpr uint32_t kViCurrentAddress = 0x04400010;
constexpr uint32_t kAiLenAddress = 0x04500004;

constexpr RegisterRead kRegisterReads[] = {
    {0x03F00000, 0x03F00024, &CPU::RdramRegs, RDRAM_CONFIG_REG},
    {0x04040010, 0x04040018, &CPU::SpRegs, SP_STATUS_REG},
    {0x04080000, 0x04080000, &CPU::SpRegs, SP_PC_REG},
    {0x0410000C, 0x0410001C, &CPU::DpcRegs, DPC_STATUS_REG},
    {0x04300000, 0x0430000C, &CPU::MiRegs, MI_MODE_REG},
    {0x04400000, 0x04400034, &CPU::ViRegs, VI_STATUS_REG},
    {0x0450000C, 0x0450000C, &CPU::AiRegs, AI_STATUS_REG},
    {0x04600010, 0x04600030, &CPU::PiRegs, PI_STATUS_REG},
    {0x04700000, 0x0470001C, &CPU::RiRegs, RI_MODE_REG},
    {0x04800018, 0x04800018, &CPU::SiRegs, SI_STATUS_REG},
};

// Outside the device areas the low half of the address is repeated in both halves: 0x05001234
// reads as 0x12341234.
bool Unserved(uint32_t address, uint32_t& value) {
    value = InDeviceArea(address) ? 0 : (address & 0xFFFF) * 0x10001;
    return false;
}

}  // namespace

bool Memory::ReadDeviceWord(uint32_t PAddr, uint32_t& Value) {
    if (PAddr >= kRomPhysicalBase && PAddr < kRomPhysicalEnd) {
        return ReadRomWord(PAddr, Value);
    }
    // ROM reads work without a CPU; everything below needs one.
    if (Cpu == nullptr) {
        return Unserved(PAddr, Value);
    }
    CPU& cpu = *Cpu;
    const uint32_t word = PAddr & ~3u;
    // The half-line is derived from the running timer, so it is refreshed before it is returned.
    if (word == kViCurrentAddress) {
        cpu.UpdateCurrentHalfLine();
        Value = cpu.HalfLine;
        return true;
    }
    if (word == kAiLenAddress) {
        Value = cpu.audio->AiReadLength();
        return true;
    }
    if (PAddr >= kSaveSpaceBase && PAddr < kSaveSpaceEnd) {
        return ReadSaveMemory(cpu, PAddr, Value);
    }
    for (const RegisterRead& reg : kRegisterReads) {
        // Both bounds are inclusive. Address 0x04300008 is two words past its row's first, so it
        // reads regs[MI_MODE_REG + 2].
        if (word >= reg.first && word <= reg.last) {
            Value = (cpu.*reg.regs)[reg.firstIndex + (word - reg.first) / 4];
            return true;
        }
    }
    return Unserved(PAddr, Value);
}
