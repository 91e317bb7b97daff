#include "machine/CPU.h"
#include "machine/DeviceEffects.h"

// Cartridge save memory is recognised, never emulated: the first access
// decides whether the cartridge has SRAM (a DMA into save space) or FlashRAM
// (any CPU access), and every later access only reports itself.

namespace {
constexpr uint32_t kSaveNone = 0;
constexpr uint32_t kSaveSram = 3;
constexpr uint32_t kSaveFlash = 4;

void RecogniseFirstAccess(CPU& cpu, uint32_t kind) {
    if (cpu.SaveMemoryKind == kSaveNone) {
        cpu.SaveMemoryKind = kind;
    }
}
}  // namespace

bool ReadSaveMemory(CPU& cpu, uint32_t address, uint32_t& value) {
    RecogniseFirstAccess(cpu, kSaveFlash);
    if (cpu.SaveMemoryKind == kSaveFlash) {
        value = 0;
        cpu.Reports.Show("ReadFromFlashStatus");
        return true;
    }
    value = (address & 0xFFFF) * 0x10001;
    return false;
}

void WriteFlashCommand(CPU& cpu) {
    RecogniseFirstAccess(cpu, kSaveFlash);
    if (cpu.SaveMemoryKind == kSaveFlash) {
        cpu.Reports.Show("WriteToFlashCommand");
    }
}

void DmaToSaveMemory(CPU& cpu) {
    RecogniseFirstAccess(cpu, kSaveSram);
    cpu.Reports.Show(cpu.SaveMemoryKind == kSaveSram ? "DMA to SRAM" : "DMA to FlashRam");
}
