#include "machine/CPU.h"

// The PIF answers its command block without any device attached: every
// controller channel reports "no device", nothing else answers.

namespace {
constexpr uint8_t PIF_NEXT_CHANNEL = 0x00;
constexpr uint8_t PIF_END = 0xFE;
constexpr uint8_t PIF_NO_DEVICE = 0x80;
constexpr uint8_t kLastCommandByte = 0x3F;
constexpr uint32_t kControllerChannels = 4;
constexpr uint32_t kLastChannel = 6;

bool IsPadding(uint8_t b) { return b == 0xFF || b == 0xB4 || b == 0xB8 || b == 0x56; }
}  // namespace

void CPU::PifRamWrite() {
    uint32_t channel = 0;
    for (uint32_t pos = 0; pos < PIF_RAM_BYTES; ++pos) {
        const uint8_t b = PifRam[pos];
        if (b == PIF_NEXT_CHANNEL) {
            if (++channel > kLastChannel) {
                break;
            }
        } else if (b == PIF_END) {
            break;
        } else if (IsPadding(b)) {
            continue;
        } else if (b > kLastCommandByte) {
            break;
        } else {
            // A command of b bytes to send; its receive count follows. One
            // that starts on the last byte has no count inside the block.
            if (pos + 1 >= PIF_RAM_BYTES) {
                break;
            }
            uint8_t& receive = PifRam[pos + 1];
            if (channel < kControllerChannels) {
                receive |= PIF_NO_DEVICE;
            }
            pos += b + (receive & kLastCommandByte) + 1;
            ++channel;
        }
    }
    PifRam[PIF_RAM_BYTES - 1] = 0;
}

// The answers were written with the commands; reading them back changes
// nothing.
void CPU::PifRamRead() {}
