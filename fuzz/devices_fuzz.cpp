// Device registers and DMA driven by a stream of register accesses.
//
// Input: records of five bytes, a selector and a big-endian value. A selector
// below the number of register words picks one of them (every served
// register, the ignored and unserved words next to them, PIF RAM, SP memory,
// save space, cartridge ROM); bit 7 of the selector reads the word instead of
// writing it. A larger selector reads (bit 7) or writes the value at the
// physical address the value itself gives.
// The machine has 4 MB of RDRAM and two ROM pages. Bit 1 of the input's size
// picks how the audio leaves: a push output that always has room, or the
// collector's buffer, taken whenever a block is offered (the machine is
// marked as stopping, so that nothing waits for a collector).
//
// Links: usf player machine rsp platform

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "machine/CPU.h"
#include "machine/Memory.h"
#include "platform/DisplayError.h"
#include "player/Audio.h"
#include "player/UsfPlayer.h"
#include "rsp/RSP.h"
#include "tests/player/audio/NullAudioOutput.h"

namespace {

void Discard(const char*) {}

class OpenOutput : public NullAudioOutput {
public:
    void Write(const void* data, int bytes) override {
        // Touch what is handed over, so that a block outside the ring shows.
        const uint8_t* p = static_cast<const uint8_t*>(data);
        for (int i = 0; i < bytes; ++i) {
            sum += p[i];
        }
    }

    uint32_t sum = 0;
};

std::vector<uint32_t> RegisterWords() {
    struct Range {
        uint32_t first, last;
    };
    const Range ranges[] = {
        {0x03F00000, 0x03F00028}, {0x03F04004, 0x03F04004}, {0x03F08004, 0x03F08004},
        {0x03F80004, 0x03F80014}, {0x04000000, 0x04000008}, {0x04000FFC, 0x04001004},
        {0x04001FFC, 0x04001FFC}, {0x04040000, 0x04040020}, {0x04080000, 0x04080004},
        {0x04100000, 0x04100020}, {0x04300000, 0x04300010}, {0x04400000, 0x04400038},
        {0x04500000, 0x04500018}, {0x04600000, 0x04600034}, {0x04700000, 0x04700020},
        {0x04800000, 0x0480001C}, {0x08000000, 0x08000000}, {0x08010000, 0x08010000},
        {0x10000000, 0x10000004}, {0x15FFFFFC, 0x15FFFFFC}, {0x1FC007C0, 0x1FC007FC},
        {0x00400000, 0x00400000}, {0x003FFFFC, 0x003FFFFC},
    };
    std::vector<uint32_t> words;
    for (const Range& r : ranges) {
        for (uint32_t a = r.first; a <= r.last; a += 4) {
            words.push_back(a);
        }
    }
    return words;
}

struct Harness {
    Harness() : words(RegisterWords()) {
        SetErrorSink(Discard);
        mem.RomSpaceSize = kRomSpaceMax;
        for (const uint32_t page : {0u, 0x3F00000u}) {
            uint8_t* storage = mem.RomPageForWriting(page);
            for (uint32_t i = 0; storage != nullptr && i < kRomPageBytes; ++i) {
                storage[i] = static_cast<uint8_t>(i * 7 + (page >> 20));
            }
        }
    }

    Memory mem{false};
    UsfPlayer player;
    const std::vector<uint32_t> words;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    if (!harness.mem.IsReady()) return 0;
    Memory& mem = harness.mem;
    std::memset(mem.N64MEM, 0, mem.RdramBytes);
    std::memset(mem.DMEM, 0, kSpMemoryBytes);
    mem.RomWritePending = 0;
    harness.player.enableFifoFull = size & 1;

    OpenOutput output;
    auto cpu = std::make_unique<CPU>(&harness.player, &mem);
    mem.Cpu = cpu.get();
    cpu->ResetRegisters();
    cpu->rsp = std::make_unique<RSP>(cpu.get());
    const bool collected = (size & 2) != 0;
    if (collected) {
        cpu->CPU_Action.StopRequested = 1;
    } else {
        cpu->audio->UsePushOutput(&output);
    }
    std::vector<float> taken;
    // A VI event far ahead keeps a timer armed whatever the audio timer does.
    cpu->EventTimers.Timer = 1000000;
    cpu->EventTimers.TimerArmed[ViTimer] = 1;
    cpu->EventTimers.NextEventKind = ViTimer;

    const std::vector<uint32_t>& words = harness.words;
    for (size_t pos = 0; pos + 5 <= size; pos += 5) {
        const uint8_t selector = data[pos];
        const uint32_t value = uint32_t{data[pos + 1]} << 24 | uint32_t{data[pos + 2]} << 16 |
                               uint32_t{data[pos + 3]} << 8 | data[pos + 4];
        const uint32_t index = selector & 0x7F;
        uint32_t read = 0;
        const uint32_t address = index < words.size() ? words[index] : value;
        if (selector & 0x80) {
            mem.ReadDeviceWord(address, read);
        } else {
            mem.WriteDeviceWord(address, value);
        }
        if (collected && cpu->audio->bufferState == 1) {
            cpu->audio->TakeBuffer(taken);
        }
    }
    const uint32_t kind = cpu->SaveMemoryKind;
    if (kind != 0 && kind != 3 && kind != 4) __builtin_trap();
    mem.Cpu = nullptr;
    return 0;
}
