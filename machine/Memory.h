#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/TLB.h"

constexpr uint32_t kRdram4MB = 0x400000;
constexpr uint32_t kRdram8MB = 0x800000;
constexpr uint32_t kSpMemoryBytes = 0x2000;  // DMEM then IMEM, 4 KB each
constexpr uint32_t kRomPageBytes = 0x100000;
constexpr uint32_t kRomPageCount = 64;
constexpr uint32_t kRomSpaceMax = kRomPageBytes * kRomPageCount;  // 64 MB
constexpr uint32_t kRomPhysicalBase = 0x10000000;
constexpr uint32_t kRomPhysicalEnd = 0x16000000;  // exclusive
constexpr uint32_t kRecompCodeBytes = 0x810000;
constexpr uint32_t kRecompCodeUsable = 0x800000;

// All storage of the emulated machine and the two lookup maps.
//
// Byte order: every block (RDRAM, DMEM/IMEM, ROM pages) holds the machine's
// big-endian memory as host 32-bit words. The word at machine address A is the
// host word at byte offset A; a byte is at A ^ 3, a halfword at A ^ 2, and a
// doubleword is the high word at A followed by the low word at A + 4.
//
// RDRAM lies at the start of an address window of 512 MB (plus a guard) that
// is reserved without access: only the RDRAM itself is committed. Every host
// address that N64MEM plus a physical address can form, the device pages just
// above 8 MB included, therefore faults instead of reaching other memory.
// The accessors below never rely on that: offsets at or beyond RdramBytes go
// to the device routines in software.
class Memory : public TLB {
public:
    // Allocates and zeroes everything; RecompCode, JumpTable and
    // DelaySlotTable only when useRecompiler is set. A failed step shows its
    // message and leaves the rest unallocated (IsReady() is then false).
    explicit Memory(bool useRecompiler);
    ~Memory();

    bool IsReady() const { return ready; }

    // --- Interpreter entry points: virtual address in, success out. An
    // unmapped page gives false and leaves the value untouched (the caller
    // raises the TLB miss); beyond RDRAM a word access answers what the
    // device routine answers, every other width succeeds.
    bool LoadByte(uint32_t VAddr, uint8_t& Value);
    bool LoadHalf(uint32_t VAddr, uint16_t& Value);
    bool LoadWord(uint32_t VAddr, uint32_t& Value);
    bool LoadDouble(uint32_t VAddr, uint64_t& Value);
    bool StoreByte(uint32_t VAddr, uint8_t Value);
    bool StoreHalf(uint32_t VAddr, uint16_t Value);
    bool StoreWord(uint32_t VAddr, uint32_t Value);
    bool StoreDouble(uint32_t VAddr, uint64_t Value);

    // --- Physical-address routines (also used by the memory fault handler).
    // Device register, ROM or save-memory word read and word write. Defined
    // with the device registers (machine/Device*.cpp); they must cope with a
    // null Cpu (Memory tests run without a machine).
    bool ReadDeviceWord(uint32_t PAddr, uint32_t& Value);
    bool WriteDeviceWord(uint32_t PAddr, uint32_t Value);
    // Cartridge ROM byte (see Memory.cpp for the address adjustment); every
    // other address fails. Sign-extended unless zeroExtend.
    bool ReadDeviceByte(uint32_t PAddr, uint32_t& Value, bool zeroExtend);
    // The cartridge ROM part of ReadDeviceWord / WriteDeviceWord, for PAddr in
    // kRomPhysicalBase .. kRomPhysicalEnd - 1: the ROM write latch, the
    // address pattern beyond RomSpaceSize, absent pages reading zero.
    bool ReadRomWord(uint32_t PAddr, uint32_t& Value);
    bool WriteRomWord(uint32_t PAddr, uint32_t Value);
    // Byte and halfword stores that faulted at an RDRAM-block offset: offsets
    // beyond the first 8 MB fail, offsets at or beyond RdramBytes are dropped.
    bool WriteRdramByte(uint32_t Offset, uint8_t Value);
    bool WriteRdramHalf(uint32_t Offset, uint16_t Value);

    // The 64 KB-aligned RDRAM base at the start of a reservation (the slack
    // of two blocks included), placed so that no page of the direct window
    // gets the map entry 0.
    static uint8_t* RdramBaseIn(uint8_t* reservation);
    // Replaces a virtual address by its RDRAM-block offset (read map).
    bool VirtualToRdram(uint32_t& Address) const;
    // A device-page offset (0x800000..0x80CFFF) back to the device's physical
    // address; any other offset unchanged.
    static uint32_t TranslateDevicePage(uint32_t Offset);

    // --- Cartridge ROM pages.
    // Storage byte at a ROM-space offset (no byte-order XOR): a pointer into
    // its page, into a shared zero page when the page is absent, or null for
    // offsets at or beyond the ROM size. At least the rest of the 1 MB page
    // may be read from the pointer.
    const uint8_t* RomPointer(uint32_t Offset) const;
    // Machine-order ROM byte and word (word at Offset & ~3); 0 when absent or
    // beyond the ROM size.
    uint8_t RomByte(uint32_t Offset) const;
    uint32_t RomWord(uint32_t Offset) const;
    // The page that holds Offset, allocated zero-filled when absent; null when
    // the offset is beyond the 64 pages or the allocation fails.
    uint8_t* RomPageForWriting(uint32_t Offset);
    // Frees every page (the page table becomes empty).
    void FreeRomPages();

    // --- Machine lifecycle.
    // Adopts a save state's declared RDRAM size: 4 MB or 8 MB. Growing from
    // 4 MB commits the upper half in place, replaces the recompiler tables and
    // zeroes RDRAM; a smaller size never shrinks the blocks. Any other size is
    // refused (false) and changes nothing.
    bool SetRdramSize(uint32_t declaredBytes);
    // Before a machine is rebuilt on this memory (backward seek): zeroes RDRAM,
    // the maps, SP memory and the recompiler tables, forgets BlocksPerPage.
    // ROM pages, RomSpaceSize and RdramBytes stay.
    void ClearMemory();

    // TLB part first (TLB_ReadMap .. Cpu), then in this order:
    uint8_t* RecompCode = nullptr;       // raw code buffer, recompiler only
    uint8_t* DMEM = nullptr;             // kSpMemoryBytes; IMEM is the second half
    uint8_t* IMEM = nullptr;
    uint32_t* JumpTable = nullptr;       // RdramBytes bytes, recompiler only
    uint32_t* DelaySlotTable = nullptr;  // RdramBytes / 1024 bytes, recompiler only
    uint8_t* RecompCodeStart = nullptr;  // first 64 KB boundary above RecompCode
    int32_t* BlocksPerPage = nullptr;    // owned by the recompiler core
    uint32_t RomWritePending = 0;
    uint32_t RomSpaceSize = 0;
    uint32_t TempValue = 0;
    uint32_t RomWriteValue = 0;
    uint32_t RdramBytes = kRdram4MB;
    uint8_t* RomPages[kRomPageCount] = {};
    // Always 1: accesses beyond RDRAM are served by the device routines.
    uint32_t RedirectDevicePages = 1;

private:
    bool Allocate(bool useRecompiler);
    bool AllocateRecompilerTables(uint32_t rdramBytes);
    void FreeRecompilerTables();
    // RDRAM-block offset of a mapped virtual address; false when unmapped.
    static bool Translate(const MapEntry* map, const uint8_t* base, uint32_t VAddr, uint32_t& Offset);
    template <typename T>
    bool StoreSmall(uint32_t VAddr, T Value);

    bool ready = false;
    bool useRecompiler = false;
    uint8_t* windowReservation = nullptr;
    size_t windowReservationBytes = 0;
};
