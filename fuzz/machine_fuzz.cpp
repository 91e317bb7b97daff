// The whole machine started from a save state the input makes, then run by
// the interpreter for a bounded number of instructions.
//
// Input, read front to back (missing bytes read as zero):
//   flags (1 byte): bits 0-1 the declared RDRAM size (4 MB, 8 MB, 4 MB, or
//     the next four bytes taken as is), bit 2 a wrong magic, bits 3-4 where
//     the PC points (KSEG0, KSEG1, or a raw address: twice, as the TLB-mapped
//     cases need most of the search);
//   instruction count (2 bytes, at most kMaxInstructions);
//   PC: a word offset into the code window (2 bytes), or 4 raw bytes;
//   next VI count (4 bytes);
//   records, each a kind byte and its operands, until a kind of kEndRecords
//   (see ApplyRecord);
//   then big-endian code and data words, dealt in turn to three places: at
//   the PC, at the general exception vector and at the TLB refill vector.
// The state is built with the fixture builder over a small RDRAM window
// (every place above lies in it), laid over a zeroed full-size image and
// loaded as the player's machine start loads it. The instructions run on a
// platform thread, so that whatever ends the CPU thread from inside (a
// permanent loop, an unknown opcode, a failed fetch message) lands at the
// thread's entry.
//
// Links: fixtures usf player machine rsp platform

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fixtures/SaveStateBuilder.h"
#include "machine/CPU.h"
#include "machine/InterpreterCPU.h"
#include "machine/Memory.h"
#include "platform/DisplayError.h"
#include "platform/Thread.h"
#include "player/Audio.h"
#include "player/UsfPlayer.h"
#include "rsp/RSP.h"
#include "tests/player/audio/NullAudioOutput.h"

namespace {

constexpr uint32_t kMaxInstructions = 20000;
constexpr uint32_t kWindowBytes = 0x4000;
constexpr uint32_t kRefillVector = 0x80000000;
constexpr uint32_t kGeneralVector = 0x80000180;
constexpr uint32_t kPcWords = 1024;
constexpr uint32_t kRefillWords = (kGeneralVector - kRefillVector) / 4;
constexpr uint32_t kGeneralWords = 512;
constexpr uint32_t kEndRecords = 0xFF;

void Discard(const char*) {}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data(data), size(size) {}

    bool AtEnd() const { return pos >= size; }
    uint8_t Byte() { return pos < size ? data[pos++] : 0; }
    uint32_t BigEndian(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) value = value << 8 | Byte();
        return value;
    }
    uint32_t Word() { return BigEndian(4); }
    uint64_t Double() {
        const uint64_t high = Word();
        return high << 32 | Word();
    }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

// One record of the input into the builder. Kinds beyond the last wrap.
void ApplyRecord(uint8_t kind, Reader& in, SaveStateBuilder& state) {
    static const Device kDevices[] = {Device::Rdram, Device::Sp, Device::Dpc, Device::Mi, Device::Vi,
                                      Device::Ai,    Device::Pi, Device::Ri,  Device::Si};
    switch (kind % 9) {
    case 0: state.SetGPR(in.Byte() % 32, in.Double()); break;
    case 1: state.SetFPR(in.Byte() % 32, in.Double()); break;
    case 2: state.SetCop0(in.Byte() % 32, in.Word()); break;
    case 3: state.SetFpcr(in.Byte() % 32, in.Word()); break;
    case 4: {
        const uint64_t value = in.Double();
        (kind & 0x80) ? state.SetLO(value) : state.SetHI(value);
        break;
    }
    case 5: {
        const Device device = kDevices[in.Byte() % 9];
        const unsigned index = in.Byte() % DeviceGroupOf(device).words;
        state.SetReg(device, index, in.Word());
        break;
    }
    case 6: {
        const unsigned index = in.Byte() % StateLayout::kTlbEntries;
        TlbEntryWords entry;
        entry.defined = in.Byte() & 1;
        entry.pageMask = in.Word();
        entry.entryHi = in.Word();
        entry.entryLo0 = in.Word();
        entry.entryLo1 = in.Word();
        state.SetTlbEntry(index, entry);
        break;
    }
    case 7: {
        const unsigned offset = in.Byte() % StateLayout::kPifRamBytes;
        Bytes bytes(std::min<unsigned>(in.Byte(), StateLayout::kPifRamBytes - offset));
        for (uint8_t& b : bytes) b = in.Byte();
        state.SetPifRam(offset, bytes);
        break;
    }
    case 8: state.SetNextViCount(in.Word()); break;
    }
}

// Code and data words at a virtual address, cut where the window ends.
void PlaceWords(SaveStateBuilder& state, uint32_t address, std::vector<uint32_t> words) {
    const uint32_t physical = address & (kWindowBytes - 4);
    words.resize(std::min<size_t>(words.size(), (kWindowBytes - physical) / 4));
    if (!words.empty()) state.WriteRdramWords(physical, words);
}

struct Run {
    InterpreterCPU* core;
    uint32_t instructions;
};

// Owns nothing with a destructor: the thread may end from inside ExecuteOne.
void RunInstructions(void* arg) {
    Run* run = static_cast<Run*>(arg);
    run->core->PrepareHostFpu();
    run->core->Cpu->NextInstruction = IN_SEQUENCE;
    for (uint32_t i = 0; i < run->instructions; ++i) {
        run->core->ExecuteOne();
    }
}

struct Harness {
    Harness() : image(SAVE_STATE_BYTES, 0) {
        SetErrorSink(Discard);
        mem.RomSpaceSize = kRomSpaceMax;
        for (const uint32_t page : {0u, 0x3F00000u}) {
            uint8_t* storage = mem.RomPageForWriting(page);
            for (uint32_t i = 0; storage != nullptr && i < kRomPageBytes; ++i) {
                storage[i] = static_cast<uint8_t>(i * 13 + (page >> 20));
            }
        }
    }

    Memory mem{false};
    UsfPlayer player;
    // The full image the machine loads; only what a run wrote is cleared
    // after it, so that each run starts from zeros without clearing 8 MB.
    std::vector<uint8_t> image;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    Memory& mem = harness.mem;
    if (!mem.IsReady()) return 0;
    Reader in(data, size);

    const uint8_t flags = in.Byte();
    const uint32_t instructions = std::min(in.BigEndian(2), kMaxInstructions);
    uint32_t pc;
    switch ((flags >> 3) & 3) {
    case 0: pc = 0x80000000 | (in.BigEndian(2) * 4 % kWindowBytes); break;
    case 1: pc = 0xA0000000 | (in.BigEndian(2) * 4 % kWindowBytes); break;
    default: pc = in.Word(); break;
    }
    uint32_t rdramBytes = 0x400000;
    switch (flags & 3) {
    case 1: rdramBytes = 0x800000; break;
    case 3: rdramBytes = in.Word(); break;
    }

    SaveStateBuilder state(kWindowBytes);
    state.SetPC(pc);
    state.SetNextViCount(in.Word());
    if (flags & 4) state.SetMagic(~StateLayout::kMagic);
    while (!in.AtEnd()) {
        const uint8_t kind = in.Byte();
        if (kind == kEndRecords) break;
        ApplyRecord(kind, in, state);
    }
    std::vector<uint32_t> places[3];
    for (int turn = 0; !in.AtEnd(); turn = (turn + 1) % 3) {
        places[turn].push_back(in.Word());
    }
    places[0].resize(std::min<size_t>(places[0].size(), kPcWords));
    places[1].resize(std::min<size_t>(places[1].size(), kGeneralWords));
    places[2].resize(std::min<size_t>(places[2].size(), kRefillWords));
    PlaceWords(state, kRefillVector, places[2]);
    PlaceWords(state, kGeneralVector, places[1]);
    PlaceWords(state, pc, places[0]);

    const std::vector<Chunk> chunks = state.Chunks();
    for (const Chunk& chunk : chunks) {
        std::memcpy(harness.image.data() + chunk.offset, chunk.data.data(), chunk.data.size());
    }
    std::memcpy(harness.image.data() + StateLayout::kRdramSizeOffset, &rdramBytes, 4);

    // Wired as the player wires a machine, started as the machine start
    // does (CPU::StartCpuThread), but on a thread that stops after the count.
    NullAudioOutput output;
    mem.RomWritePending = 0;
    auto cpu = std::make_unique<CPU>(&harness.player, &mem);
    mem.Cpu = cpu.get();
    cpu->audio->UsePushOutput(&output);
    cpu->ResetRegisters();
    cpu->interpreterCpu = std::make_unique<InterpreterCPU>(cpu.get());
    cpu->ArmTimer(ViTimer, 5000);
    cpu->ChangeCompareTimer();
    // A load replaces RDRAM and SP memory and rebuilds the lookup maps from
    // the state's TLB, which is what the start's ForgetTlb is for (the
    // rebuild is most of a run's time). A refused state changes nothing, so
    // the last run's memory and TLB are cleared instead.
    if (!cpu->LoadSaveState(harness.image.data())) {
        mem.ClearMemory();
        mem.ForgetTlb();
    }
    cpu->rsp = std::make_unique<RSP>(cpu.get());

    if (cpu->EventTimers.NextEventKind != NO_TIMER_EVENT) {
        Run run{cpu->interpreterCpu.get(), instructions};
        Thread thread;
        if (thread.Start(RunInstructions, &run) && !thread.Join(5000)) {
            // A hang: the machine is left to the thread, the run reported.
            cpu.release();
            __builtin_trap();
        }
    }
    mem.Cpu = nullptr;
    cpu.reset();

    for (const Chunk& chunk : chunks) {
        std::memset(harness.image.data() + chunk.offset, 0, chunk.data.size());
    }
    return 0;
}
