#include "machine/Memory.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "machine/MemoryDevicePages.h"
#include "platform/DisplayError.h"
#include "platform/VirtualMemory.h"

namespace {

constexpr uintptr_t kBlockAlign = 0x10000;
// Beyond the physical window, so that an access that straddles its last
// address still faults.
constexpr size_t kWindowGuard = 0x10000;
// Room to align the block and, if need be, to step past a base that would
// make a direct-window map entry 0 (see RdramBaseIn).
constexpr size_t kWindowSlack = 2 * kBlockAlign;
constexpr size_t kWindowBytes = kPhysicalWindowBytes + kWindowGuard + kWindowSlack;

// Absent ROM pages read from here; a whole page, so that readers may go on to
// the end of the page as they do in a present one.
uint8_t zeroRomPage[kRomPageBytes];

template <typename T>
T* AllocateZeroed(size_t bytes) {
    return static_cast<T*>(std::calloc(1, bytes));
}

}  // namespace

// A direct-window entry is base + offset - page: it is 0 ("no mapping") for
// a base at a segment's start (plain pages) or at a redirected page minus its
// device-page offset. No two such bases are 64 KB apart, so one step past a
// bad one always lands on a good one.
uint8_t* Memory::RdramBaseIn(uint8_t* reservation) {
    auto givesAZeroEntry = [](uintptr_t base) {
        for (uint32_t segment : {kCachedSegment, kUncachedSegment}) {
            if (base == segment) {
                return true;
            }
            for (const DevicePage& device : kDevicePages) {
                if (base + device.offset == (device.physical | segment)) {
                    return true;
                }
            }
        }
        return false;
    };
    uintptr_t base = (reinterpret_cast<uintptr_t>(reservation) + kBlockAlign - 1) & ~(kBlockAlign - 1);
    if (givesAZeroEntry(base)) {
        base += kBlockAlign;
    }
    return reinterpret_cast<uint8_t*>(base);
}

// The maps stay empty until the machine start rebuilds them.
Memory::Memory(bool withRecompiler) : useRecompiler(withRecompiler) {
    ready = Allocate(withRecompiler);
}

bool Memory::Allocate(bool withRecompiler) {
    if (withRecompiler) {
        RecompCode = static_cast<uint8_t*>(ReserveAddressSpace(kRecompCodeBytes));
        if (RecompCode == nullptr) {
            DisplayError("Failed to allocate RecompCode");
            return false;
        }
        if (!CommitPages(RecompCode, kRecompCodeBytes, PageAccess::ReadWriteExecute)) {
            ReleaseAddressSpace(RecompCode, kRecompCodeBytes);
            RecompCode = nullptr;
            DisplayError("Failed to allocate RecompCode");
            return false;
        }
        RecompCodeStart = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(RecompCode) & ~(kBlockAlign - 1)) + kBlockAlign);
    }

    windowReservation = static_cast<uint8_t*>(ReserveAddressSpace(kWindowBytes));
    if (windowReservation != nullptr) {
        windowReservationBytes = kWindowBytes;
        N64MEM = RdramBaseIn(windowReservation);
        if (!CommitPages(N64MEM, kRdram4MB, PageAccess::ReadWrite)) {
            N64MEM = nullptr;
        }
    }
    if (N64MEM == nullptr) {
        DisplayError("Failed to allocate N64MEM");
        return false;
    }
    RdramBytes = kRdram4MB;

    if (withRecompiler && !AllocateRecompilerTables(kRdram4MB)) {
        return false;
    }
    TLB_ReadMap = AllocateZeroed<MapEntry>(sizeof(MapEntry) * kVirtualPageCount);
    if (TLB_ReadMap == nullptr) {
        DisplayError("Failed to allocate TLB_ReadMap");
        return false;
    }
    TLB_WriteMap = AllocateZeroed<MapEntry>(sizeof(MapEntry) * kVirtualPageCount);
    if (TLB_WriteMap == nullptr) {
        DisplayError("Failed to allocate TLB_WriteMap");
        return false;
    }
    DMEM = AllocateZeroed<uint8_t>(kSpMemoryBytes);
    if (DMEM == nullptr) {
        DisplayError("Failed to allocate/commit IMEM/DMEM");
        return false;
    }
    IMEM = DMEM + kSpMemoryBytes / 2;
    RomWritePending = 0;
    return true;
}

// JumpTable then DelaySlotTable, both zeroed, sized for rdramBytes. On a
// failure the tables in place stay as they were.
bool Memory::AllocateRecompilerTables(uint32_t rdramBytes) {
    uint32_t* jumpTable = AllocateZeroed<uint32_t>(rdramBytes);
    if (jumpTable == nullptr) {
        DisplayError("Failed to allocate JumpTable");
        return false;
    }
    uint32_t* delaySlotTable = AllocateZeroed<uint32_t>(rdramBytes / 1024);
    if (delaySlotTable == nullptr) {
        std::free(jumpTable);
        DisplayError("Failed to allocate DelaySlotTable");
        return false;
    }
    FreeRecompilerTables();
    JumpTable = jumpTable;
    DelaySlotTable = delaySlotTable;
    return true;
}

void Memory::FreeRecompilerTables() {
    std::free(JumpTable);
    std::free(DelaySlotTable);
    JumpTable = nullptr;
    DelaySlotTable = nullptr;
}

Memory::~Memory() {
    ReleaseAddressSpace(windowReservation, windowReservationBytes);
    N64MEM = nullptr;
    std::free(JumpTable);
    std::free(DMEM);
    std::free(DelaySlotTable);
    ReleaseAddressSpace(RecompCode, kRecompCodeBytes);
    std::free(TLB_WriteMap);
    std::free(TLB_ReadMap);
    FreeRomPages();
}

bool Memory::SetRdramSize(uint32_t declaredBytes) {
    if (!ready || (declaredBytes != kRdram4MB && declaredBytes != kRdram8MB)) {
        return false;
    }
    if (declaredBytes <= RdramBytes) {
        return true;
    }
    // Tables first: a failure then leaves the upper 4 MB uncommitted, so that
    // it still faults like any other address beyond RDRAM.
    if (useRecompiler && !AllocateRecompilerTables(kRdram8MB)) {
        return false;
    }
    if (!CommitPages(N64MEM + kRdram4MB, kRdram8MB - kRdram4MB, PageAccess::ReadWrite)) {
        DisplayError("Failed to allocate N64MEM");
        return false;
    }
    std::memset(N64MEM, 0, kRdram4MB);
    RdramBytes = kRdram8MB;
    return true;
}

void Memory::ClearMemory() {
    if (!ready) {
        return;
    }
    std::memset(N64MEM, 0, RdramBytes);
    std::memset(TLB_ReadMap, 0, sizeof(MapEntry) * kVirtualPageCount);
    std::memset(TLB_WriteMap, 0, sizeof(MapEntry) * kVirtualPageCount);
    std::memset(DMEM, 0, kSpMemoryBytes);
    if (JumpTable != nullptr) {
        std::memset(JumpTable, 0, RdramBytes);
        std::memset(DelaySlotTable, 0, RdramBytes / 1024);
    }
    BlocksPerPage = nullptr;
}

uint32_t Memory::TranslateDevicePage(uint32_t Offset) {
    if (Offset < kDevicePagesStart || Offset >= kDevicePagesEnd) {
        return Offset;
    }
    return kDevicePages[(Offset - kDevicePagesStart) >> 12].physical | (Offset & 0xFFF);
}

bool Memory::WriteRdramByte(uint32_t Offset, uint8_t Value) {
    if (Offset >= kRdram8MB) {
        return false;
    }
    if (Offset < RdramBytes) {
        N64MEM[Offset] = Value;
    }
    return true;
}

bool Memory::WriteRdramHalf(uint32_t Offset, uint16_t Value) {
    if (Offset >= kRdram8MB) {
        return false;
    }
    if (Offset + sizeof(Value) <= RdramBytes) {
        std::memcpy(N64MEM + Offset, &Value, sizeof(Value));
    }
    return true;
}

// --- Cartridge ROM ---------------------------------------------------------

const uint8_t* Memory::RomPointer(uint32_t Offset) const {
    const uint32_t limit = RomSpaceSize < kRomSpaceMax ? RomSpaceSize : kRomSpaceMax;
    if (Offset >= limit) {
        return nullptr;
    }
    const uint8_t* page = RomPages[Offset / kRomPageBytes];
    return (page != nullptr ? page : zeroRomPage) + Offset % kRomPageBytes;
}

uint8_t Memory::RomByte(uint32_t Offset) const {
    const uint8_t* p = RomPointer(Offset ^ 3);
    return p != nullptr ? *p : 0;
}

uint32_t Memory::RomWord(uint32_t Offset) const {
    const uint8_t* p = RomPointer(Offset & ~3u);
    uint32_t word = 0;
    if (p != nullptr) {
        std::memcpy(&word, p, sizeof(word));
    }
    return word;
}

uint8_t* Memory::RomPageForWriting(uint32_t Offset) {
    if (Offset >= kRomSpaceMax) {
        return nullptr;
    }
    uint8_t*& page = RomPages[Offset / kRomPageBytes];
    if (page == nullptr) {
        page = AllocateZeroed<uint8_t>(kRomPageBytes);
    }
    return page;
}

void Memory::FreeRomPages() {
    for (uint8_t*& page : RomPages) {
        std::free(page);
        page = nullptr;
    }
}

bool Memory::ReadRomWord(uint32_t PAddr, uint32_t& Value) {
    // A store to ROM space is answered by the next ROM read, wherever it goes.
    if (RomWritePending != 0) {
        RomWritePending = 0;
        Value = RomWriteValue;
        return true;
    }
    const uint32_t offset = PAddr - kRomPhysicalBase;
    if (PAddr < kRomPhysicalBase || offset >= RomSpaceSize) {
        Value = (PAddr & 0xFFFF) * 0x10001;
        return false;
    }
    Value = RomWord(offset);
    return true;
}

bool Memory::WriteRomWord(uint32_t PAddr, uint32_t Value) {
    const uint32_t offset = PAddr - kRomPhysicalBase;
    if (PAddr < kRomPhysicalBase || offset >= RomSpaceSize) {
        return false;
    }
    RomWriteValue = Value;
    RomWritePending = 1;
    return true;
}

bool Memory::ReadDeviceByte(uint32_t PAddr, uint32_t& Value, bool zeroExtend) {
    if (PAddr < kRomPhysicalBase || PAddr >= kRomPhysicalEnd || RomWritePending != 0) {
        return false;
    }
    // The cartridge bus answers a byte read at an address with bit 1 clear
    // with the byte six addresses on.
    if ((PAddr & 2) == 0) {
        PAddr = (PAddr + 4) ^ 2;
    }
    const uint32_t offset = PAddr - kRomPhysicalBase;
    if (offset >= RomSpaceSize) {
        Value = 0;
        return false;
    }
    const uint8_t byte = RomByte(offset);
    Value = zeroExtend ? byte : static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(byte)));
    return true;
}
