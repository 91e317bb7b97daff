/*
 * Carries out word stores to physical addresses, from plain memory to device registers.
 * WriteDeviceWord tries the memory areas first; PIF RAM and the registers need a CPU, and the
 * registers are found by scanning kRegisterWrites. A matching row stores the masked value before
 * it runs its effect, so an effect that starts a DMA finds the new length in the register array.
 * Interrupt acknowledgements clear bits in MI_INTR_REG and then call CheckInterrupts. A true
 * result means the store was dealt with, even if it was ignored.
 */
#include <cstring>

#include "machine/CPU.h"
#include "machine/DeviceAreas.h"
#include "machine/DeviceEffects.h"
#include "machine/Memory.h"
#include "player/Audio.h"

namespace {

using WriteEffect = void (*)(CPU& cpu, uint32_t value);

// A register write: the value, masked, is stored in regs (unless regs is
// null), then the effect runs. An entry with neither ignores the write.
struct RegisterWrite {
    // Both bounds are word-aligned and inclusive, since the lookup compares them with an address
    // whose low two bits are cleared.
    uint32_t first;
    uint32_t last;
    RegisterArray regs;
    // Index for the word at first; each later word in the range takes the next one. A store to
    // 0x04400018 falls in the row that starts at 0x04400014 and lands at VI_BURST_REG + 1.
    uint32_t firstIndex;
    // Applies to the stored value only: the effect gets the value as written. A mask of 0 stores 0
    // whatever is written, as in the SP_SEMAPHORE_REG row.
    uint32_t storeMask;
    WriteEffect effect;
};

constexpr uint32_t kAll = 0xFFFFFFFF;
constexpr uint32_t PI_CLR_INTR = 0x2;
// Must stay the same bit that CompleteSiDma sets in machine/Dma.cpp, or an acknowledgement would
// leave the status raised.
constexpr uint32_t SI_STATUS_INTERRUPT = 0x1000;

// The line is given as a bit mask, not as a number.
void ClearInterrupt(CPU& cpu, uint32_t line) {
    cpu.MiRegs[MI_INTR_REG] &= ~line;
    cpu.CheckInterrupts();
}

constexpr RegisterWrite kRegisterWrites[] = {
    {0x03F00000, 0x03F00024, &CPU::RdramRegs, RDRAM_CONFIG_REG, kAll, nullptr},
    {0x03F04004, 0x03F04004, nullptr, 0, 0, nullptr},
    {0x03F08004, 0x03F08004, nullptr, 0, 0, nullptr},
    {0x03F80004, 0x03F8000C, nullptr, 0, 0, nullptr},
    {0x03F80014, 0x03F80014, nullptr, 0, 0, nullptr},

    {0x04040000, 0x04040004, &CPU::SpRegs, SP_MEM_ADDR_REG, kAll, nullptr},
    {0x04040008, 0x04040008, &CPU::SpRegs, SP_RD_LEN_REG, kAll, [](CPU& c, uint32_t) { c.SP_DMA_READ(); }},
    {0x0404000C, 0x0404000C, &CPU::SpRegs, SP_WR_LEN_REG, kAll, [](CPU& c, uint32_t) { c.SP_DMA_WRITE(); }},
    {0x04040010, 0x04040010, nullptr, 0, 0, WriteSpStatus},
    {0x0404001C, 0x0404001C, &CPU::SpRegs, SP_SEMAPHORE_REG, 0, nullptr},
    {0x04080000, 0x04080000, &CPU::SpRegs, SP_PC_REG, 0xFFC, nullptr},

    {0x04100000, 0x04100000, &CPU::DpcRegs, DPC_START_REG, kAll,
     [](CPU& c, uint32_t v) { c.DpcRegs[DPC_CURRENT_REG] = v; }},
    {0x04100004, 0x04100004, &CPU::DpcRegs, DPC_END_REG, kAll, nullptr},
    {0x0410000C, 0x0410000C, nullptr, 0, 0, WriteDpcStatus},

    {0x04300000, 0x04300000, nullptr, 0, 0, [](CPU& c, uint32_t v) { WriteMiMode(c, v, true); }},
    {0x0430000C, 0x0430000C, nullptr, 0, 0, WriteMiIntrMask},

    {0x04400000, 0x04400000, &CPU::ViRegs, VI_STATUS_REG, kAll, nullptr},
    {0x04400004, 0x04400004, &CPU::ViRegs, VI_ORIGIN_REG, 0xFFFFFF, nullptr},
    {0x04400008, 0x0440000C, &CPU::ViRegs, VI_WIDTH_REG, kAll, nullptr},
    {0x04400010, 0x04400010, nullptr, 0, 0, [](CPU& c, uint32_t) { ClearInterrupt(c, MI_INTR_VI); }},
    {0x04400014, 0x04400034, &CPU::ViRegs, VI_BURST_REG, kAll, nullptr},

    {0x04500000, 0x04500000, &CPU::AiRegs, AI_DRAM_ADDR_REG, kAll, nullptr},
    {0x04500004, 0x04500004, &CPU::AiRegs, AI_LEN_REG, kAll, [](CPU& c, uint32_t) { c.audio->AiLenChanged(); }},
    {0x04500008, 0x04500008, &CPU::AiRegs, AI_CONTROL_REG, 1, nullptr},
    {0x0450000C, 0x0450000C, nullptr, 0, 0,
     [](CPU& c, uint32_t) {
         // TimerDone records the audio interrupt in AudioIntrReg, so that copy has to go too, and
         // before ClearInterrupt runs its check.
         c.AudioIntrReg &= ~MI_INTR_AI;
         ClearInterrupt(c, MI_INTR_AI);
     }},
    {0x04500010, 0x04500010, &CPU::AiRegs, AI_DACRATE_REG, kAll, [](CPU& c, uint32_t) { c.audio->SetFrequency(0); }},
    {0x04500014, 0x04500014, &CPU::AiRegs, AI_BITRATE_REG, kAll, nullptr},

    {0x04600000, 0x04600004, &CPU::PiRegs, PI_DRAM_ADDR_REG, kAll, nullptr},
    {0x04600008, 0x04600008, &CPU::PiRegs, PI_RD_LEN_REG, kAll, [](CPU& c, uint32_t) { c.PI_DMA_READ(); }},
    {0x0460000C, 0x0460000C, &CPU::PiRegs, PI_WR_LEN_REG, kAll, [](CPU& c, uint32_t) { c.PI_DMA_WRITE(); }},
    {0x04600010, 0x04600010, nullptr, 0, 0,
     [](CPU& c, uint32_t v) {
         // Only bit 1 acknowledges: writing 2 or 3 clears the interrupt, writing 1 does nothing.
         if (v & PI_CLR_INTR) {
             ClearInterrupt(c, MI_INTR_PI);
         }
     }},
    {0x04600014, 0x04600020, &CPU::PiRegs, PI_DOMAIN1_REG, 0xFF, nullptr},

    {0x04700000, 0x0470001C, &CPU::RiRegs, RI_MODE_REG, kAll, nullptr},

    {0x04800000, 0x04800000, &CPU::SiRegs, SI_DRAM_ADDR_REG, kAll, nullptr},
    {0x04800004, 0x04800004, &CPU::SiRegs, SI_PIF_ADDR_RD64B_REG, kAll, [](CPU& c, uint32_t) { c.SI_DMA_READ(); }},
    {0x04800010, 0x04800010, &CPU::SiRegs, SI_PIF_ADDR_WR64B_REG, kAll, [](CPU& c, uint32_t) { c.SI_DMA_WRITE(); }},
    {0x04800018, 0x04800018, nullptr, 0, 0,
     [](CPU& c, uint32_t) {
         c.SiRegs[SI_STATUS_REG] &= ~SI_STATUS_INTERRUPT;
         ClearInterrupt(c, MI_INTR_SI);
     }},

    {kFlashCommandAddress, kFlashCommandAddress, nullptr, 0, 0, [](CPU& c, uint32_t) { WriteFlashCommand(c); }},
};

void StorePifWord(CPU& cpu, uint32_t address, uint32_t value) {
    // Only whole words inside the 64 bytes: the low address bits are dropped.
    uint8_t* bytes = cpu.PifRam + ((address - kPifRamBase) & ~3u);
    // Highest byte first, so 0x11223344 becomes 11 22 33 44, whereas RDRAM words are copied in the
    // host's order.
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
    // PifRamWrite works on the block, so the four bytes must be in place before it runs.
    if ((address & ~3u) == kPifRamLast) {
        cpu.PifRamWrite();
    }
}

}  // namespace

bool Memory::WriteDeviceWord(uint32_t PAddr, uint32_t Value) {
    if (PAddr < kRdramWindowEnd) {
        // RDRAM that the block lacks ignores stores; inside it, plain storage.
        if (PAddr < RdramBytes) {
            std::memcpy(N64MEM + (PAddr & ~3u), &Value, sizeof(Value));
        }
        return true;
    }
    if (PAddr >= kSpMemoryBase && PAddr < kSpMemoryBase + kSpMemoryBytes) {
        // For a power-of-two size, the size minus 4 masks out the offset and drops the low two
        // bits in one step: 0x2000 would give 0x1FFC.
        std::memcpy(DMEM + (PAddr & (kSpMemoryBytes - 4)), &Value, sizeof(Value));
        return true;
    }
    if (PAddr >= kRomPhysicalBase && PAddr < kRomPhysicalEnd) {
        return WriteRomWord(PAddr, Value);
    }
    // The areas above work without a CPU; everything below needs its arrays.
    if (Cpu == nullptr) {
        return false;
    }
    CPU& cpu = *Cpu;
    if (PAddr >= kPifRamBase && PAddr <= kPifRamBase + PIF_RAM_BYTES - 1) {
        StorePifWord(cpu, PAddr, Value);
        return true;
    }
    const uint32_t word = PAddr & ~3u;
    // The first match ends the scan, so a new row must not overlap an earlier one.
    for (const RegisterWrite& reg : kRegisterWrites) {
        if (word >= reg.first && word <= reg.last) {
            if (reg.regs != nullptr) {
                (cpu.*reg.regs)[reg.firstIndex + (word - reg.first) / 4] = Value & reg.storeMask;
            }
            if (reg.effect != nullptr) {
                reg.effect(cpu, Value);
            }
            return true;
        }
    }
    // No row covers the address, 0x04040014 for example. Rows with neither array nor effect return
    // true instead.
    return false;
}
