#pragma once

#include <cstddef>
#include <cstdint>

class CPU;

// Side effects of device register writes, shared by the word-write path and
// the helpers that compiled code calls with RegModValue.

// One clear/set pair of a status or mask write: `clear` and `set` are bits of
// the written value, `bit` the register bit they change. A set in the same
// write wins over the clear.
struct BitPair {
    uint32_t clear;
    uint32_t set;
    uint32_t bit;
};

template <size_t N>
uint32_t ApplyBitPairs(uint32_t reg, uint32_t value, const BitPair (&pairs)[N]) {
    for (const BitPair& pair : pairs) {
        if (value & pair.clear) {
            reg &= ~pair.bit;
        }
        if (value & pair.set) {
            reg |= pair.bit;
        }
    }
    return reg;
}

void WriteSpStatus(CPU& cpu, uint32_t value);
void WriteDpcStatus(CPU& cpu, uint32_t value);
// checkInterrupts: whether clearing the DP interrupt re-checks interrupts
// (the word write does, the compiled-code helper does not).
void WriteMiMode(CPU& cpu, uint32_t value, bool checkInterrupts);
void WriteMiIntrMask(CPU& cpu, uint32_t value);

// Save memory: the cartridge's save space is only recognised, never stored.
bool ReadSaveMemory(CPU& cpu, uint32_t address, uint32_t& value);
void WriteFlashCommand(CPU& cpu);
// A PI DMA from RDRAM into save space.
void DmaToSaveMemory(CPU& cpu);

constexpr uint32_t kSaveSpaceBase = 0x08000000;
constexpr uint32_t kSaveSpaceEnd = 0x08100000;      // exclusive, CPU accesses
constexpr uint32_t kSaveDmaLast = 0x08010000;       // inclusive, PI DMA
constexpr uint32_t kFlashCommandAddress = 0x08010000;
