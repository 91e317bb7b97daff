#include <algorithm>
#include <cstring>

#include "machine/CPU.h"
#include "machine/DeviceEffects.h"
#include "machine/Memory.h"

// Every length and address below comes from the game: sums are taken in 64
// bits so that no length wraps, and no copy leaves the block it addresses.

namespace {

constexpr uint32_t PI_STATUS_DMA_BUSY = 0x1;
constexpr uint32_t SI_STATUS_INTERRUPT = 0x1000;
constexpr uint32_t SP_STATUS_DMA_BUSY = 0x4;
constexpr uint32_t kRomBusFirst = 0x10000000;
constexpr uint32_t kRomBusLast = 0x1FBFFFFF;
constexpr uint32_t kSiDmaBytes = 64;
constexpr uint32_t kSpHalfBytes = 0x1000;

void CompletePiDma(CPU& cpu) {
    cpu.PiRegs[PI_STATUS_REG] &= ~PI_STATUS_DMA_BUSY;
    cpu.MiRegs[MI_INTR_REG] |= MI_INTR_PI;
    cpu.CheckInterrupts();
}

bool FitsInRdram(const Memory& mem, uint32_t address, uint64_t length) {
    return address + length <= mem.RdramBytes;
}

void CompleteSiDma(CPU& cpu) {
    cpu.MiRegs[MI_INTR_REG] |= MI_INTR_SI;
    cpu.SiRegs[SI_STATUS_REG] |= SI_STATUS_INTERRUPT;
    cpu.CheckInterrupts();
}

// The SI DMA's RDRAM address, rounded down to 8 bytes; false when it lies
// beyond RDRAM (compared as a signed value, so negative addresses pass and
// only their bytes inside RDRAM are reached).
bool SiDmaAddress(CPU& cpu, int64_t& address) {
    uint32_t& reg = cpu.SiRegs[SI_DRAM_ADDR_REG];
    reg &= ~7u;
    address = static_cast<int32_t>(reg);
    return address <= static_cast<int64_t>(cpu.mem->RdramBytes);
}

bool InRdram(const Memory& mem, int64_t address) {
    return address >= 0 && address < static_cast<int64_t>(mem.RdramBytes);
}

// An SP DMA stays inside the 4 KB half of SP memory it starts in.
bool SpDmaFits(const CPU& cpu, uint64_t length) {
    return (cpu.SpRegs[SP_MEM_ADDR_REG] & 0xFFF) + length <= kSpHalfBytes;
}

// The part of a transfer of `length` bytes at `address` that RDRAM holds.
uint32_t RdramPart(const Memory& mem, uint32_t address, uint64_t length) {
    return static_cast<uint32_t>(std::min<uint64_t>(length, mem.RdramBytes - address));
}

}  // namespace

void CPU::PI_DMA_WRITE() {
    PiRegs[PI_STATUS_REG] |= PI_STATUS_DMA_BUSY;
    const uint32_t dram = PiRegs[PI_DRAM_ADDR_REG];
    const uint32_t cart = PiRegs[PI_CART_ADDR_REG];
    const uint64_t length = uint64_t{PiRegs[PI_WR_LEN_REG]} + 1;
    if (FitsInRdram(*mem, dram, length) && cart >= kRomBusFirst && cart <= kRomBusLast) {
        const uint64_t romOffset = cart - kRomBusFirst;
        for (uint64_t i = 0; i < length; ++i) {
            const uint64_t offset = romOffset + i;
            mem->N64MEM[(dram + i) ^ 3] = offset < kRomSpaceMax ? mem->RomByte(static_cast<uint32_t>(offset)) : 0;
        }
    }
    CompletePiDma(*this);
}

void CPU::PI_DMA_READ() {
    const uint32_t cart = PiRegs[PI_CART_ADDR_REG];
    const uint64_t length = uint64_t{PiRegs[PI_RD_LEN_REG]} + 1;
    if (FitsInRdram(*mem, PiRegs[PI_DRAM_ADDR_REG], length) && cart >= kSaveSpaceBase && cart <= kSaveDmaLast) {
        DmaToSaveMemory(*this);
    }
    CompletePiDma(*this);
}

void CPU::SI_DMA_READ() {
    int64_t address;
    if (!SiDmaAddress(*this, address)) {
        return;
    }
    PifRamRead();
    for (uint32_t i = 0; i < kSiDmaBytes; ++i) {
        if (InRdram(*mem, address + i)) {
            mem->N64MEM[(address + i) ^ 3] = PifRam[i];
        }
    }
    CompleteSiDma(*this);
}

void CPU::SI_DMA_WRITE() {
    int64_t address;
    if (!SiDmaAddress(*this, address)) {
        return;
    }
    for (uint32_t i = 0; i < kSiDmaBytes; ++i) {
        PifRam[i] = InRdram(*mem, address + i) ? mem->N64MEM[(address + i) ^ 3] : 0;
    }
    PifRamWrite();
    CompleteSiDma(*this);
}

void CPU::SP_DMA_READ() {
    SpRegs[SP_DRAM_ADDR_REG] &= 0x1FFFFFFF;
    const uint32_t dram = SpRegs[SP_DRAM_ADDR_REG];
    if (dram > mem->RdramBytes) {
        SpRegs[SP_DMA_BUSY_REG] = 0;
    } else {
        const uint64_t length = uint64_t{SpRegs[SP_RD_LEN_REG]} + 1;
        if (!SpDmaFits(*this, length)) {
            return;
        }
        std::memcpy(mem->DMEM + (SpRegs[SP_MEM_ADDR_REG] & 0x1FFF), mem->N64MEM + dram, RdramPart(*mem, dram, length));
        SpRegs[SP_DMA_BUSY_REG] = 0;
    }
    SpRegs[SP_STATUS_REG] &= ~SP_STATUS_DMA_BUSY;
}

void CPU::SP_DMA_WRITE() {
    const uint32_t dram = SpRegs[SP_DRAM_ADDR_REG];
    const uint64_t length = uint64_t{SpRegs[SP_WR_LEN_REG]} + 1;
    if (dram > mem->RdramBytes || !SpDmaFits(*this, length)) {
        return;
    }
    std::memcpy(mem->N64MEM + dram, mem->DMEM + (SpRegs[SP_MEM_ADDR_REG] & 0x1FFF), RdramPart(*mem, dram, length));
    SpRegs[SP_DMA_BUSY_REG] = 0;
    SpRegs[SP_STATUS_REG] &= ~SP_STATUS_DMA_BUSY;
}
