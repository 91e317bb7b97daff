#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/DriverFixture.h"
#include "fixtures/UsfFileBuilder.h"
#include "tests/cli/e2e/RenderRun.h"

namespace {

// r4300i words for the small programs below.
namespace Op {
constexpr uint32_t T0 = 8, T1 = 9;
uint32_t Lui(uint32_t rt, uint32_t imm) { return 0x3C000000 | rt << 16 | (imm & 0xFFFF); }
uint32_t Ori(uint32_t rt, uint32_t rs, uint32_t imm) { return 0x34000000 | rs << 21 | rt << 16 | (imm & 0xFFFF); }
uint32_t Sw(uint32_t rt, uint32_t base, uint32_t offset) { return 0xAC000000 | base << 21 | rt << 16 | (offset & 0xFFFF); }
uint32_t Jr(uint32_t rs) { return 0x00000008 | rs << 21; }
uint32_t J(uint32_t target) { return 0x08000000 | ((target >> 2) & 0x3FFFFFF); }
constexpr uint32_t kNop = 0;
void Load(std::vector<uint32_t>& code, uint32_t reg, uint32_t value) {
    code.push_back(Lui(reg, value >> 16));
    code.push_back(Ori(reg, reg, value));
}
}  // namespace Op

constexpr uint32_t kEntry = 0x80000400;

// A state that runs `code` from kEntry with interrupts off and the VI timer
// running, in a file that plays for two seconds.
UsfFileBuilder ProgramFile(const std::vector<uint32_t>& code) {
    SaveStateBuilder state;
    state.SetPC(kEntry).WriteRdramWords(kEntry, code).SetNextViCount(0x10000);
    state.SetReg(Device::Vi, 6, 0x20C);   // VI_V_SYNC: a VI interrupt every frame
    UsfFileBuilder file;
    file.SetState(state).SetTag("length", "2").SetTag("fade", "0");
    return file;
}

// Every device register the game can reach, written with patterns no game
// would use, then a loop that waits for nothing.
std::vector<uint32_t> GarbageWrites() {
    const uint32_t bases[] = {0xA3F00000, 0xA4040000, 0xA4100000, 0xA4300000, 0xA4400000,
                              0xA4500000, 0xA4600000, 0xA4700000, 0xA4800000};
    const uint32_t patterns[] = {0xFFFFFFFF, 0x5A5A5A5A, 0x00FFFFF8};
    std::vector<uint32_t> code;
    unsigned n = 0;
    for (uint32_t base : bases) {
        for (uint32_t reg = 0; reg < 0x38; reg += 4) {
            Op::Load(code, Op::T0, base + reg);
            Op::Load(code, Op::T1, patterns[n++ % 3]);
            code.push_back(Op::Sw(Op::T1, Op::T0, 0));
        }
    }
    const uint32_t loop = kEntry + uint32_t(code.size()) * 4;
    code.push_back(Op::J(loop));
    code.push_back(Op::kNop);
    return code;
}

std::vector<uint32_t> JumpTo(uint32_t address) {
    std::vector<uint32_t> code;
    Op::Load(code, Op::T0, address);
    code.push_back(Op::Jr(Op::T0));
    code.push_back(Op::kNop);
    return code;
}

// All-ones into the first 16 registers of each device given (KSEG1 bases),
// from the top down so that a device's rate and addresses are garbage before
// the register that starts its work is written; then a jump into unmapped
// space.
std::vector<uint32_t> AllOnesThenUnmappedJump(const std::vector<uint32_t>& bases) {
    std::vector<uint32_t> code;
    Op::Load(code, Op::T1, 0xFFFFFFFF);
    for (uint32_t base : bases) {
        code.push_back(Op::Lui(Op::T0, base >> 16));
        for (uint32_t offset = 0x40; offset != 0; offset -= 4) code.push_back(Op::Sw(Op::T1, Op::T0, offset - 4));
    }
    const std::vector<uint32_t> jump = JumpTo(0x00400000);
    code.insert(code.end(), jump.begin(), jump.end());
    return code;
}

Bytes DriverImage() {
    Bytes image;
    EXPECT_TRUE(ReadBytesFromFile(kDriverImagePath, image));
    return image;
}

// A working driver library with a length, for cases that break one part.
UsfFileBuilder PlayingLibrary(const std::function<void(SaveStateBuilder&)>& breakState = nullptr) {
    const FixtureTrack& track = DriverTracks().tracks.front();
    SaveStateBuilder state = DriverState(DriverImage(), track.setup);
    if (breakState) breakState(state);
    UsfFileBuilder lib = DriverLibrary(DriverImage(), track.setup, track.noteData);
    lib.SetState(state).SetTag("length", "1").SetTag("fade", "0");
    return lib;
}

// The driver's state with its start code replaced: its exception vectors
// stay in place.
UsfFileBuilder DriverWithStartCode(const std::vector<uint32_t>& code) {
    return PlayingLibrary([&code](SaveStateBuilder& state) { state.WriteRdramWords(kEntry, code); });
}

struct MalformedCase {
    const char* name;
    // Writes the files into the directory and returns the one to render.
    std::function<std::string(const RenderScratch&)> make;
    bool loads;          // the set loads and the machine starts
    const char* says;    // part of the message the case ends with
};

std::string Write(const RenderScratch& scratch, const std::string& name, const UsfFileBuilder& file) {
    EXPECT_TRUE(file.WriteFile(scratch.Path(name)));
    return scratch.Path(name);
}

UsfFileBuilder Mini(const std::string& lib) {
    UsfFileBuilder mini;
    mini.SetTag("length", "1").SetTag("fade", "0").SetLib(lib);
    return mini;
}

const MalformedCase kCases[] = {
    {"truncated file",
     [](const RenderScratch& s) {
         UsfFileBuilder lib = PlayingLibrary();
         return Write(s, "cut.usf", lib.TruncateTo(lib.Build().size() / 2));
     },
     false, "Failed to copy sparse to memory"},
    {"truncated inside the first chunk",
     [](const RenderScratch& s) { return Write(s, "cut2000.usf", PlayingLibrary().TruncateTo(2000)); }, false,
     "Failed to copy sparse to memory"},
    {"wrong magic",
     [](const RenderScratch& s) { return Write(s, "magic.usf", PlayingLibrary().SetSignature({'P', 'S', 'F', 0x22})); },
     false, "Not a USF file"},
    {"wrong version byte",
     [](const RenderScratch& s) { return Write(s, "v1.usf", PlayingLibrary().SetSignature({'P', 'S', 'F', 1})); },
     false, "Not a USF file"},
    {"program section",
     [](const RenderScratch& s) { return Write(s, "program.usf", PlayingLibrary().SetProgram(Bytes(64, 0x11))); },
     false, "What's in code?"},
    {"cyclic _lib",
     [](const RenderScratch& s) {
         Write(s, "b.miniusf", Mini("a.miniusf"));
         return Write(s, "a.miniusf", Mini("b.miniusf"));
     },
     false, "returns to a file already in it"},
    {"_lib of a playable library that names the file",
     [](const RenderScratch& s) {
         Write(s, "b.usflib", PlayingLibrary().SetLib("a.miniusf"));
         return Write(s, "a.miniusf", Mini("b.usflib"));
     },
     false, "returns to a file already in it"},
    {"missing _lib", [](const RenderScratch& s) { return Write(s, "lonely.miniusf", Mini("absent.usflib")); }, false,
     "Failed to open file"},
    {"cartridge chunk beyond the cartridge",
     [](const RenderScratch& s) {
         return Write(s, "cart.usf", PlayingLibrary().AddCartridgeChunk(0x03FFFFF0, Bytes(64, 1)));
     },
     false, "beyond 64 MB"},
    {"cartridge chunk crossing the cartridge's last word",
     [](const RenderScratch& s) {
         return Write(s, "cartend.usf", PlayingLibrary().AddCartridgeChunk(0x03FFFFFC, Bytes(8, 1)));
     },
     false, "Cartridge chunk reaches beyond 64 MB"},
    {"state chunk beyond the state",
     [](const RenderScratch& s) { return Write(s, "state.usf", PlayingLibrary().AddStateChunk(8408700, Bytes(256, 1))); },
     false, "beyond the 8408760-byte"},
    {"state chunk crossing the state's last word",
     [](const RenderScratch& s) {
         return Write(s, "stateend.usf", PlayingLibrary().AddStateChunk(StateLayout::kImageBytes - 4, Bytes(8, 1)));
     },
     false, "Save-state chunk reaches beyond"},
    {"chunk longer than its data",
     [](const RenderScratch& s) {
         return Write(s, "lying.usf", PlayingLibrary().AddLyingChunk(Section::Cartridge, 0x7FFFFFF0, 0, Bytes(16, 1)));
     },
     false, "beyond 64 MB"},
    {"section with a bad sparse magic",
     [](const RenderScratch& s) {
         return Write(s, "sparse.usf", PlayingLibrary().SetSectionMagic(Section::State, 0x12345678));
     },
     false, "Bad sparse ROM"},
    // A section without its end marker runs into what follows: the tag text
    // after the state, the state's header after the cartridge.
    {"state section without its end marker",
     [](const RenderScratch& s) { return Write(s, "noend.usf", PlayingLibrary().OmitSectionEnd(Section::State)); },
     false, "Save-state chunk reaches beyond"},
    {"cartridge section without its end marker",
     [](const RenderScratch& s) {
         return Write(s, "noendcart.usf", PlayingLibrary().OmitSectionEnd(Section::Cartridge));
     },
     false, "Cartridge chunk reaches beyond 64 MB"},
    {"state with a bad magic",
     [](const RenderScratch& s) {
         return Write(s, "badstate.usf", PlayingLibrary([](SaveStateBuilder& st) { st.SetMagic(0x0BADF00D); }));
     },
     true, "no sound"},
    {"garbage in every device register", [](const RenderScratch& s) { return Write(s, "garbage.usf", ProgramFile(GarbageWrites())); },
     true, "zero samplerate"},
    {"all-ones in the registers of RDRAM, SP, DP, MI, VI, PI, RI and SI, then a jump into unmapped space",
     [](const RenderScratch& s) {
         return Write(s, "ones.usf",
                      DriverWithStartCode(AllOnesThenUnmappedJump(
                          {0xA3F00000, 0xA4040000, 0xA4100000, 0xA4300000, 0xA4400000, 0xA4600000, 0xA4700000,
                           0xA4800000})));
     },
     true, "In a permanent loop that cannot be exited"},
    {"all-ones in the AI registers: no usable rate, a buffer beyond RDRAM",
     [](const RenderScratch& s) {
         return Write(s, "aiones.usf", DriverWithStartCode(AllOnesThenUnmappedJump({0xA4500000})));
     },
     true, "Can't open output with zero samplerate"},
    {"jump to unmapped space", [](const RenderScratch& s) { return Write(s, "nowhere.usf", ProgramFile(JumpTo(0x00400000))); },
     true, "no sound"},
    {"jump beyond RDRAM", [](const RenderScratch& s) { return Write(s, "beyond.usf", ProgramFile(JumpTo(0x80C00000))); },
     true, "no sound"},
};

// Each ends with its message and status 1 and leaves no output file: no
// crash, and no wait beyond the track's length, or the stall limit for a
// machine that never makes a sound (a state the machine refuses starts from
// the power-on registers; a fetch from unmapped space enters the TLB-miss
// vector, which in a bare state holds nothing but the way back). A set that
// cannot be loaded says so as well.
TEST(MalformedSet, EachCaseEndsWithItsMessageAndStatusOne) {
    for (const MalformedCase& c : kCases) {
        SCOPED_TRACE(c.name);
        RenderScratch scratch;
        const std::string track = c.make(scratch);
        const std::string out = scratch.Path("out.wav");
        RenderRun run = scratch.Render({track, "-o", out, "--stall-timeout", "1"});
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(run.messages.empty());
        EXPECT_TRUE(run.Said(c.says)) << "messages: " << ::testing::PrintToString(run.messages);
        EXPECT_EQ(run.Said("Error loading USF"), !c.loads);
        EXPECT_FALSE(ReadSoundFile(out).opened);
    }
}

}  // namespace
