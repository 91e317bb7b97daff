/*
 * Computes guest addresses and moves data between memory and the integer or floating-point
 * registers. Aligned forms run in a fixed order: coprocessor check where needed, address,
 * alignment, access, and only then the register write, so an access that faults leaves the
 * destination unchanged. Failure helpers raise the exception and finish through EndWithException,
 * after which the handler must return at once. The unaligned forms instead read the whole
 * containing word or doubleword and merge part of it, guided by mask and shift tables. LL and SC
 * share the link flag kept in the CPU.
 */
#include <type_traits>

#include "machine/InterpreterCPU.h"
#include "machine/InterpreterMemory.h"
#include "machine/InterpreterOps.h"
#include "machine/Memory.h"
#include "platform/DisplayError.h"

using namespace interp;

namespace {

// Masks and shifts of the unaligned forms, by address AND 3 (AND 7).
constexpr uint32_t LWL_MASK[4] = {0, 0xFF, 0xFFFF, 0xFFFFFF};
constexpr uint32_t LWL_SHIFT[4] = {0, 8, 16, 24};
// In every mask and shift pair the mask keeps exactly the bits that the shifted value leaves zero.
// The tables are a matched set: changing one entry means changing its partner.
constexpr uint32_t LWR_MASK[4] = {0xFFFFFF00, 0xFFFF0000, 0xFF000000, 0};
constexpr uint32_t LWR_SHIFT[4] = {24, 16, 8, 0};
constexpr uint32_t SWL_MASK[4] = {0, 0xFF000000, 0xFFFF0000, 0xFFFFFF00};
constexpr uint32_t SWL_SHIFT[4] = {0, 8, 16, 24};
constexpr uint32_t SWR_MASK[4] = {0xFFFFFF, 0xFFFF, 0xFF, 0};
constexpr uint32_t SWR_SHIFT[4] = {24, 16, 8, 0};

constexpr uint64_t LDL_MASK[8] = {
    0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF,
};
constexpr uint32_t LDL_SHIFT[8] = {0, 8, 16, 24, 32, 40, 48, 56};
constexpr uint64_t LDR_MASK[8] = {
    0xFFFFFFFFFFFFFF00, 0xFFFFFFFFFFFF0000, 0xFFFFFFFFFF000000, 0xFFFFFFFF00000000,
    0xFFFFFF0000000000, 0xFFFF000000000000, 0xFF00000000000000, 0,
};
constexpr uint32_t LDR_SHIFT[8] = {56, 48, 40, 32, 24, 16, 8, 0};
// The store masks apply to the memory word, not to the register: they keep the bytes that the
// store must leave alone.
constexpr uint64_t SDL_MASK[8] = {
    0, 0xFF00000000000000, 0xFFFF000000000000, 0xFFFFFF0000000000,
    0xFFFFFFFF00000000, 0xFFFFFFFFFF000000, 0xFFFFFFFFFFFF0000, 0xFFFFFFFFFFFFFF00,
};
constexpr uint32_t SDL_SHIFT[8] = {0, 8, 16, 24, 32, 40, 48, 56};
constexpr uint64_t SDR_MASK[8] = {
    0xFFFFFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFF, 0xFFFFFFFF, 0xFFFFFF, 0xFFFF, 0xFF, 0,
};
constexpr uint32_t SDR_SHIFT[8] = {56, 48, 40, 32, 24, 16, 8, 0};

// Only the low word of the base counts, and the sum wraps at 32 bits: base 0x80001000 with offset
// -4 gives 0x80000FFC.
uint32_t Address(const CPU& cpu) { return cpu.GPR[RsField(cpu.Opcode)].UW[0] + SImm32(cpu.Opcode); }

// False (with the address error raised) for a misaligned access.
// The failure paths are out of line, so that the handlers' common paths
// need no call set-up of their own.
[[gnu::noinline]] void AddressError(CPU& cpu, uint32_t address, bool load) {
    cpu.RaiseAddressError(InDelaySlot(cpu), address, load);
    EndWithException(cpu);
}

// The mask is the access size less one. A word access to 0x80000002 leaves 2 under mask 3 and
// faults; a byte access has mask 0 and always passes.
bool Aligned(CPU& cpu, uint32_t address, uint32_t mask, bool load) {
    if ((address & mask) == 0) {
        return true;
    }
    AddressError(cpu, address, load);
    return false;
}

// What a failed load shows before its TLB miss.
enum class MissReport { None, LBU, LH, LHU, LW, LWU, LWC1 };

[[gnu::noinline]] void LoadMissed(CPU& cpu, MissReport report, uint32_t address) {
    // Indexed by the MissReport value, so both lists must stay in the same order. The null entry
    // for None suppresses the message but not the TLB miss.
    static const char* const kMessages[] = {nullptr, "LBU TLB: %X", "LH TLB: %X", "LHU TLB: %X", "LW TLB: %X", "LWU TLB: %X", "LWC1 TLB: %X"};
    if (const char* message = kMessages[static_cast<int>(report)]) {
        DisplayError(message, address);
    }
    cpu.DoTLBMiss(InDelaySlot(cpu), address);
    EndWithException(cpu);
}

enum class Extend { Sign, Zero };
// Decides what a load into r0 does: Access still reads memory and can therefore miss in the TLB,
// while Skip returns before the read.
enum class IntoR0 { Access, Skip };

// The template arguments settle width, extension, r0 handling and message at compile time, so each
// load handler is one instantiation with no run-time choice among them.
template <typename T, Extend extend, IntoR0 intoR0, MissReport report>
void LoadInteger(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    const uint32_t rt = RtField(cpu.Opcode);
    const uint32_t address = Address(cpu);
    if (!Aligned(cpu, address, sizeof(T) - 1, true)) {
        return;
    }
    // The address is checked first: a load into r0 still raises its
    // address error, it only makes no access.
    if (intoR0 == IntoR0::Skip && rt == 0) {
        return;
    }
    T value;
    if (!Access<T>::Load(*cpu.mem, address, value)) {
        LoadMissed(cpu, report, address);
        return;
    }
    using Signed = std::make_signed_t<T>;
    // The halfword 0xFF80 becomes 0xFFFFFFFFFFFFFF80 with Sign and 0xFF80 with Zero. Going through
    // the signed type of the same width is what carries the top bit upward. For a doubleword both
    // give the same result.
    cpu.GPR[rt].UDW = extend == Extend::Sign ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<Signed>(value))) : value;
}

template <typename T>
void StoreInteger(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    const uint32_t address = Address(cpu);
    if (!Aligned(cpu, address, sizeof(T) - 1, false)) {
        return;
    }
    // The cast keeps the low bits of the register: SB with 0x1234 in rt stores 0x34.
    Access<T>::Store(*cpu.mem, address, static_cast<T>(cpu.GPR[RtField(cpu.Opcode)].UDW));
}

[[gnu::noinline]] void Cop1Unusable(CPU& cpu) {
    cpu.DoCopUnusableException(InDelaySlot(cpu), 1);
    EndWithException(cpu);
}

// Called before the address is even computed, so that with the coprocessor disabled the guest sees
// the unusable exception and not an address error or TLB miss.
bool Cop1Check(CPU& cpu) {
    if (Cop1Usable(cpu)) {
        return true;
    }
    Cop1Unusable(cpu);
    return false;
}

[[gnu::noinline]] void StoreConditionalFailed(uint32_t address) { DisplayError("SW TLB: %X", address); }

}  // namespace

void InterpreterCPU::r4300i_LB(InterpreterCPU* self) { LoadInteger<uint8_t, Extend::Sign, IntoR0::Skip, MissReport::None>(self); }
void InterpreterCPU::r4300i_LBU(InterpreterCPU* self) { LoadInteger<uint8_t, Extend::Zero, IntoR0::Access, MissReport::LBU>(self); }
void InterpreterCPU::r4300i_LH(InterpreterCPU* self) { LoadInteger<uint16_t, Extend::Sign, IntoR0::Access, MissReport::LH>(self); }
void InterpreterCPU::r4300i_LHU(InterpreterCPU* self) { LoadInteger<uint16_t, Extend::Zero, IntoR0::Access, MissReport::LHU>(self); }
void InterpreterCPU::r4300i_LW(InterpreterCPU* self) { LoadInteger<uint32_t, Extend::Sign, IntoR0::Skip, MissReport::LW>(self); }
void InterpreterCPU::r4300i_LWU(InterpreterCPU* self) { LoadInteger<uint32_t, Extend::Zero, IntoR0::Skip, MissReport::LWU>(self); }
// A failed LD enters the TLB miss like every other load, without a message.
void InterpreterCPU::r4300i_LD(InterpreterCPU* self) { LoadInteger<uint64_t, Extend::Zero, IntoR0::Access, MissReport::None>(self); }

void InterpreterCPU::r4300i_SB(InterpreterCPU* self) { StoreInteger<uint8_t>(self); }
void InterpreterCPU::r4300i_SH(InterpreterCPU* self) { StoreInteger<uint16_t>(self); }
void InterpreterCPU::r4300i_SW(InterpreterCPU* self) { StoreInteger<uint32_t>(self); }
void InterpreterCPU::r4300i_SD(InterpreterCPU* self) { StoreInteger<uint64_t>(self); }

// Nothing to do for this core: it fetches instructions in place from RDRAM and holds no cached
// copy of them that could go stale.
void InterpreterCPU::r4300i_CACHE(InterpreterCPU*) {}

void InterpreterCPU::r4300i_LL(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    const uint32_t address = Address(cpu);
    if (!Aligned(cpu, address, 3, true)) {
        return;
    }
    uint32_t value;
    if (!Access<uint32_t>::Load(*cpu.mem, address, value)) {
        LoadMissed(cpu, MissReport::LW, address);
        return;
    }
    cpu.GPR[RtField(cpu.Opcode)].UDW = SignExtend32(value);
    // The link is set only after the load has succeeded; an LL that faults leaves LLBit and LLAddr
    // as they were.
    cpu.LLBit = 1;
    cpu.LLAddr = address;
    cpu.mem->VirtualToRdram(cpu.LLAddr);
}

void InterpreterCPU::r4300i_SC(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    const uint32_t address = Address(cpu);
    if (!Aligned(cpu, address, 3, false)) {
        return;
    }
    MipsRegister& rt = cpu.GPR[RtField(cpu.Opcode)];
    // With the link lost, the && stops before the store, so memory stays untouched and rt receives
    // 0. The store must come before rt is overwritten, since rt holds the value to be stored.
    if (cpu.LLBit == 1 && !Access<uint32_t>::Store(*cpu.mem, address, rt.UW[0])) {
        StoreConditionalFailed(address);
    }
    // The whole register: a retry loop tests all 64 bits, and a high word
    // left from the stored value would read as success.
    rt.UDW = cpu.LLBit;
}

// --- unaligned forms: a failed read of the containing word ends them ---

namespace {

enum class Side { Left, Right };

template <typename T>
uint64_t Widen(T merged) {
    // The word forms sign-extend their merged low word.
    return sizeof(T) == 4 ? SignExtend32(static_cast<uint32_t>(merged)) : static_cast<uint64_t>(merged);
}

// The containing word is always read at its aligned address, so there is no alignment check. An
// LWL and LWR pair over neighbouring addresses builds one unaligned word, each replacing only its
// own bytes of rt.
template <typename T, Side side>
void LoadUnaligned(InterpreterCPU* self, const T* masks, const uint32_t* shifts) {
    CPU& cpu = *self->Cpu;
    const uint32_t rt = RtField(cpu.Opcode);
    // Clearing r0 is ExecuteOne's work, which a direct call goes around, so r0 must not be written
    // here.
    if (rt == 0) return;  // LDL and LDR are also called alone by compiled code
    const uint32_t address = Address(cpu);
    const uint32_t k = address & (sizeof(T) - 1);
    T memory;
    if (!Access<T>::Load(*cpu.mem, address & ~static_cast<uint32_t>(sizeof(T) - 1), memory)) return;
    const T reg = static_cast<T>(cpu.GPR[rt].UDW);
    const T moved = side == Side::Left ? static_cast<T>(memory << shifts[k]) : static_cast<T>(memory >> shifts[k]);
    // With memory 0xAABBCCDD, register 0x11223344 and k = 1, LWL shifts left by 8 and keeps 0x44,
    // giving 0xBBCCDD44; LWR shifts right by 16 and keeps 0x1122, giving 0x1122AABB. The two parts
    // share no set bits, so the addition cannot carry and acts as an OR.
    cpu.GPR[rt].UDW = Widen<T>(static_cast<T>((reg & masks[k]) + moved));
}

// A read, merge and write of the whole containing word. It shifts the opposite way to the loads,
// because here register bytes move to their place in memory.
template <typename T, Side side>
void StoreUnaligned(InterpreterCPU* self, const T* masks, const uint32_t* shifts) {
    CPU& cpu = *self->Cpu;
    const uint32_t address = Address(cpu) & ~static_cast<uint32_t>(sizeof(T) - 1);
    const uint32_t k = Address(cpu) & (sizeof(T) - 1);
    T memory;
    if (!Access<T>::Load(*cpu.mem, address, memory)) return;
    const T reg = static_cast<T>(cpu.GPR[RtField(cpu.Opcode)].UDW);
    const T moved = side == Side::Left ? static_cast<T>(reg >> shifts[k]) : static_cast<T>(reg << shifts[k]);
    // With the same values and k = 1, SWL writes 0xAA112233, keeping the first byte of memory, and
    // SWR writes 0x3344CCDD, keeping the last two.
    Access<T>::Store(*cpu.mem, address, static_cast<T>((memory & masks[k]) + moved));
}

}  // namespace

void InterpreterCPU::r4300i_LWL(InterpreterCPU* self) { LoadUnaligned<uint32_t, Side::Left>(self, LWL_MASK, LWL_SHIFT); }
void InterpreterCPU::r4300i_LWR(InterpreterCPU* self) { LoadUnaligned<uint32_t, Side::Right>(self, LWR_MASK, LWR_SHIFT); }
void InterpreterCPU::r4300i_LDL(InterpreterCPU* self) { LoadUnaligned<uint64_t, Side::Left>(self, LDL_MASK, LDL_SHIFT); }
void InterpreterCPU::r4300i_LDR(InterpreterCPU* self) { LoadUnaligned<uint64_t, Side::Right>(self, LDR_MASK, LDR_SHIFT); }
void InterpreterCPU::r4300i_SWL(InterpreterCPU* self) { StoreUnaligned<uint32_t, Side::Left>(self, SWL_MASK, SWL_SHIFT); }
void InterpreterCPU::r4300i_SWR(InterpreterCPU* self) { StoreUnaligned<uint32_t, Side::Right>(self, SWR_MASK, SWR_SHIFT); }
void InterpreterCPU::r4300i_SDL(InterpreterCPU* self) { StoreUnaligned<uint64_t, Side::Left>(self, SDL_MASK, SDL_SHIFT); }
void InterpreterCPU::r4300i_SDR(InterpreterCPU* self) { StoreUnaligned<uint64_t, Side::Right>(self, SDR_MASK, SDR_SHIFT); }

// --- COP1 loads and stores ---

namespace {

// LWC1 and LDC1 (a failed LDC1 enters the TLB miss like every other load,
// without a message); SWC1 and SDC1.
template <typename T, MissReport report>
void Cop1Load(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    // Cop1Check has already raised the exception when it returns false, so nothing more may be
    // done for this instruction.
    if (!Cop1Check(cpu)) return;
    const uint32_t address = Address(cpu);
    if (!Aligned(cpu, address, sizeof(T) - 1, true)) return;
    T value;
    if (!Access<T>::Load(*cpu.mem, address, value)) {
        LoadMissed(cpu, report, address);
        return;
    }
    // The rt field names a floating-point register here, so rt 0 is an ordinary destination and
    // gets no special case as r0 does.
    WriteFpr<T>(cpu, RtField(cpu.Opcode), value);
}

template <typename T>
void Cop1Store(InterpreterCPU* self) {
    CPU& cpu = *self->Cpu;
    if (!Cop1Check(cpu)) return;
    const uint32_t address = Address(cpu);
    if (!Aligned(cpu, address, sizeof(T) - 1, false)) return;
    // The value moves as a raw bit pattern of its width, with no floating-point conversion, so any
    // NaN or integer held in the register reaches memory unchanged.
    Access<T>::Store(*cpu.mem, address, ReadFpr<T>(cpu, RtField(cpu.Opcode)));
}

}  // namespace

void InterpreterCPU::r4300i_LWC1(InterpreterCPU* self) { Cop1Load<uint32_t, MissReport::LWC1>(self); }
void InterpreterCPU::r4300i_LDC1(InterpreterCPU* self) { Cop1Load<uint64_t, MissReport::None>(self); }
void InterpreterCPU::r4300i_SWC1(InterpreterCPU* self) { Cop1Store<uint32_t>(self); }
void InterpreterCPU::r4300i_SDC1(InterpreterCPU* self) { Cop1Store<uint64_t>(self); }
