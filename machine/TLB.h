#pragma once

#include <cstdint>

#include "machine/RegisterFile.h"

class CPU;

// One lookup-map entry per 4 KB virtual page: the host address of the page's
// storage minus the virtual page address (wrapping), so that entry + virtual
// address is the host address of the byte. 0 = no mapping. Pointer-sized, so
// the 32-bit product keeps 32-bit entries and the 64-bit build stays exact.
using MapEntry = uintptr_t;

constexpr uint32_t kVirtualPageCount = 0x100000;  // 4 KB pages in 4 GB
constexpr uint32_t kTlbEntryCount = 32;
constexpr uint32_t kPageRangeCount = 64;

// The architectural entry, five 32-bit words in the order the save state
// stores them (20 bytes per entry).
struct TlbEntry {
    uint32_t EntryDefined;
    uint32_t PageMask;
    uint32_t EntryHi;
    uint32_t EntryLo0;
    uint32_t EntryLo1;
};
static_assert(sizeof(TlbEntry) == 20, "save-state layout");

// The even (2i) or odd (2i+1) page of entry i, as the maps see it.
struct PageRange {
    uint32_t VStart;       // first virtual address
    uint32_t VEnd;         // last virtual address, inclusive
    uint32_t PhysStart;
    uint32_t ValidBit;
    uint32_t DirtyBit;     // the page may be written
    uint32_t GlobalBit;
    uint32_t RangeActive;  // counts as an existing entry for HasMapping
};

// The TLB state is the first part of Memory, so these routines work on the
// maps directly. They hold no storage of their own: Memory allocates the maps
// and RDRAM and must have done so before any routine here runs.
//
// Entries come from save states as well as from TLBWI/TLBWR, so every field is
// untrusted: each page loop runs by page count (a range may end at
// 0xFFFFFFFF), pages inside the direct window 0x80000000..0xBFFFFFFF are never
// touched (those segments bypass the TLB), and only pages whose physical
// address lies below 0x20000000 are mapped, keeping every host access inside
// the reserved window above N64MEM.
class TLB {
public:
    TLB();
    TLB(const TLB&) = delete;
    TLB& operator=(const TLB&) = delete;

    MapEntry* TLB_ReadMap = nullptr;
    MapEntry* TLB_WriteMap = nullptr;
    uint8_t* N64MEM = nullptr;
    PageRange PageRanges[kPageRangeCount];
    TlbEntry TlbEntries[kTlbEntryCount];
    CPU* Cpu = nullptr;  // back pointer, set by the player; may stay null

    // Clears every defined flag and active range, then RebuildMaps.
    void ForgetTlb();
    // Both maps from scratch: the direct window, its device pages, then every
    // defined entry's ranges.
    void RebuildMaps();
    // Derives and maps the two ranges of entry index (when defined).
    void SetupTlbEntry(uint32_t index);

    // TLBWI / TLBWR: index is COP0 Index or Random (only its low 5 bits count).
    // cop0 is the CPU's COP0 register array; the entry that maps programCounter
    // is never replaced.
    void WriteTLBEntry(uint32_t index, const uint32_t* cop0, uint32_t programCounter);
    // TLBR with COP0 Index.
    void TLB_Read(uint32_t* cop0) const;
    // TLBP with COP0 EntryHi.
    void TLB_Probe(uint32_t* cop0) const;

    // True in the direct window or inside an active range (valid or not): the
    // TLB miss picks its vector by this.
    bool HasMapping(uint32_t address) const;

private:
    // Clears both maps over the pages a range has mapped.
    void UnmapRange(const PageRange& range);
};
