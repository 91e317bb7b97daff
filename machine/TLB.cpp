/*
 * Keeps the two page lookup maps in step with the 32 TLB entries. An entry that is written or
 * replayed goes through SetupTlbEntry, which derives its two PageRanges and fills map slots from
 * them, while probe and read use the raw entries and HasMapping the ranges. RebuildMaps lays down
 * the direct window and device pages first, then replays the entries over them.
 */
#include "machine/TLB.h"

#include <cstring>
#include <initializer_list>

#include "machine/MemoryDevicePages.h"

namespace {

constexpr uint32_t kPageBytes = 0x1000;
constexpr uint32_t kEntryHiVpn2Mask = 0xFFFFE000;
constexpr uint32_t kEntryHiGlobal = 0x100;
constexpr uint32_t kEntryHiAsidMask = 0xFF;
constexpr uint32_t kProbeFailed = 0x80000000;

// The mask bits from 13 up, halved, give the size of one page of the pair less 4 KB: PageMask 0
// gives 0x1000, and 0x6000 gives 0x3000 + 0x1000 = 0x4000.
uint32_t RangeSize(const TlbEntry& entry) {
    return ((entry.PageMask >> 1) & 0xFFF000) + kPageBytes;
}

// Physical start, valid, dirty of one EntryLo; VStart/VEnd/global set by the caller.
PageRange RangeFromEntryLo(uint32_t entryLo) {
    PageRange range{};
    // The frame number starts at bit 6, so six more places make it a byte address: 0x47 gives
    // start 0x1000, valid and dirty.
    range.PhysStart = (entryLo & 0xFFFFFFC0) << 6;
    range.ValidBit = (entryLo >> 1) & 1;
    range.DirtyBit = (entryLo >> 2) & 1;
    return range;
}

// An invalid range can be active, and a rejected valid one is not; neither has map slots, so both
// flags are needed.
bool RangeMaps(const PageRange& range) {
    return range.ValidBit != 0 && range.RangeActive != 0;
}

bool Contains(const PageRange& range, uint32_t address) {
    return range.VStart <= address && address <= range.VEnd;
}

// Runs f(virtual page address) for the pages of a range that the maps may
// hold: counted, so that a range ending at 0xFFFFFFFF stops; outside the
// direct window; below the physical window.
template <typename F>
void ForEachMappablePage(const PageRange& range, F f) {
    const uint32_t pages = (range.VEnd - range.VStart) / kPageBytes + 1;
    for (uint32_t k = 0; k < pages; ++k) {
        // The 64-bit sum cannot wrap back below the window limit; since it only grows, the first
        // page at the limit ends the walk.
        const uint64_t physical = static_cast<uint64_t>(range.PhysStart) + static_cast<uint64_t>(k) * kPageBytes;
        if (physical >= kPhysicalWindowBytes) {
            return;
        }
        const uint32_t page = range.VStart + k * kPageBytes;
        if (!InDirectWindow(page)) {
            f(page);
        }
    }
}

}  // namespace

TLB::TLB() {
    std::memset(PageRanges, 0, sizeof(PageRanges));
    std::memset(TlbEntries, 0, sizeof(TlbEntries));
}

void TLB::ForgetTlb() {
    for (TlbEntry& entry : TlbEntries) {
        entry.EntryDefined = 0;
    }
    for (PageRange& range : PageRanges) {
        range.RangeActive = 0;
    }
    RebuildMaps();
}

void TLB::RebuildMaps() {
    if (TLB_ReadMap == nullptr || TLB_WriteMap == nullptr || N64MEM == nullptr) {
        return;
    }
    std::memset(TLB_ReadMap, 0, sizeof(MapEntry) * kVirtualPageCount);
    std::memset(TLB_WriteMap, 0, sizeof(MapEntry) * kVirtualPageCount);
    const MapEntry base = reinterpret_cast<MapEntry>(N64MEM);
    for (uint32_t page = kDirectWindowStart; page < kDirectWindowEnd; page += kPageBytes) {
        // Unsigned wrapping makes this work: for page 0xA0001000 the entry plus address 0xA0001234
        // comes to base + 0x1234.
        const MapEntry entry = base + (page & kDirectPhysicalMask) - page;
        TLB_ReadMap[page >> 12] = entry;
        TLB_WriteMap[page >> 12] = entry;
    }
    // These overwrite slots the loop above has just filled, so they must come after it: 0xA4400000
    // now leads to offset 0x807000.
    for (const DevicePage& device : kDevicePages) {
        for (uint32_t segment : {kCachedSegment, kUncachedSegment}) {
            const uint32_t page = device.physical | segment;
            const MapEntry entry = base + device.offset - page;
            TLB_ReadMap[page >> 12] = entry;
            TLB_WriteMap[page >> 12] = entry;
        }
    }
    for (uint32_t i = 0; i < kTlbEntryCount; ++i) {
        SetupTlbEntry(i);
    }
}

void TLB::UnmapRange(const PageRange& range) {
    ForEachMappablePage(range, [&](uint32_t page) {
        TLB_ReadMap[page >> 12] = 0;
        TLB_WriteMap[page >> 12] = 0;
    });
}

void TLB::SetupTlbEntry(uint32_t index) {
    index &= kTlbEntryCount - 1;
    const TlbEntry& entry = TlbEntries[index];
    PageRange* ranges = &PageRanges[index * 2];
    if (entry.EntryDefined == 0) {
        // A state may list an entry as undefined over stale ranges.
        ranges[0].RangeActive = 0;
        ranges[1].RangeActive = 0;
        return;
    }
    const uint32_t size = RangeSize(entry);
    const uint32_t global = entry.EntryLo0 & entry.EntryLo1 & 1;
    ranges[0] = RangeFromEntryLo(entry.EntryLo0);
    ranges[0].VStart = entry.EntryHi & kEntryHiVpn2Mask;
    ranges[1] = RangeFromEntryLo(entry.EntryLo1);
    ranges[1].VStart = ranges[0].VStart + size;
    for (int r = 0; r < 2; ++r) {
        PageRange& range = ranges[r];
        range.VEnd = range.VStart + size - 1;
        range.GlobalBit = global;
        if (range.ValidBit == 0) {
            // An invalid page gets no map slot but stays active, so HasMapping still finds it.
            range.RangeActive = 1;
            continue;
        }
        const bool outsideDirectWindow = range.VStart < kDirectWindowStart || range.VEnd >= kDirectWindowEnd;
        // A range that only partly overlaps the direct window passes, as the page walk skips the
        // pages inside it. VStart < VEnd rejects a range that wraps: 0xFFFFE000 with size 0x4000
        // ends at 0x1FFF. A rejected range keeps the RangeActive 0 it got from RangeFromEntryLo.
        if (range.VStart < range.VEnd && outsideDirectWindow && range.PhysStart <= kDirectPhysicalMask) {
            range.RangeActive = 1;
            if (TLB_ReadMap != nullptr && N64MEM != nullptr) {
                const MapEntry entryValue = reinterpret_cast<MapEntry>(N64MEM) + range.PhysStart - range.VStart;
                ForEachMappablePage(range, [&](uint32_t page) {
                    TLB_ReadMap[page >> 12] = entryValue;
                    // Without the dirty bit just the read map is filled, so loads translate while
                    // stores get no slot from this entry.
                    if (range.DirtyBit != 0) {
                        TLB_WriteMap[page >> 12] = entryValue;
                    }
                });
            }
        }
    }
}

void TLB::WriteTLBEntry(uint32_t index, const uint32_t* cop0, uint32_t programCounter) {
    index &= kTlbEntryCount - 1;
    TlbEntry& entry = TlbEntries[index];
    PageRange* ranges = &PageRanges[index * 2];
    for (int r = 0; r < 2; ++r) {
        const PageRange& range = ranges[r];
        // The entry the CPU is running from is never replaced.
        if (RangeMaps(range) && range.VStart <= programCounter && programCounter < range.VEnd) {
            return;
        }
    }
    // The old pages must go while PageRanges still describes them; SetupTlbEntry overwrites the
    // ranges, and stale slots would go on translating.
    if (entry.EntryDefined != 0 && TLB_ReadMap != nullptr) {
        for (int r = 0; r < 2; ++r) {
            if (RangeMaps(ranges[r])) {
                UnmapRange(ranges[r]);
            }
        }
    }
    entry.PageMask = cop0[PAGE_MASK_REGISTER];
    entry.EntryHi = cop0[ENTRYHI_REGISTER];
    entry.EntryLo0 = cop0[ENTRYLO0_REGISTER];
    entry.EntryLo1 = cop0[ENTRYLO1_REGISTER];
    entry.EntryDefined = 1;
    SetupTlbEntry(index);
}

void TLB::TLB_Read(uint32_t* cop0) const {
    const TlbEntry& entry = TlbEntries[cop0[INDEX_REGISTER] & (kTlbEntryCount - 1)];
    cop0[PAGE_MASK_REGISTER] = entry.PageMask;
    // Address bits under the page mask read back as zero: EntryHi 0x00406000 with PageMask 0x6000
    // gives 0x00400000.
    cop0[ENTRYHI_REGISTER] = entry.EntryHi & ~entry.PageMask;
    cop0[ENTRYLO0_REGISTER] = entry.EntryLo0;
    cop0[ENTRYLO1_REGISTER] = entry.EntryLo1;
}

void TLB::TLB_Probe(uint32_t* cop0) const {
    // Failure is assumed first; a match overwrites the whole register, which clears this bit, and
    // the lowest matching index wins.
    cop0[INDEX_REGISTER] |= kProbeFailed;
    const uint32_t entryHi = cop0[ENTRYHI_REGISTER];
    for (uint32_t i = 0; i < kTlbEntryCount; ++i) {
        const TlbEntry& entry = TlbEntries[i];
        // Only VPN2 above the page mask takes part; the ASID is compared on
        // its own, and not at all for a global entry.
        const uint32_t vpnMask = kEntryHiVpn2Mask & ~(((entry.PageMask >> 13) & 0xFFF) << 13);
        // PageMask 0x6000 makes vpnMask 0xFFFF8000, so 0x00406000 and 0x00400000 compare equal.
        if ((entry.EntryHi & vpnMask) != (entryHi & vpnMask)) {
            continue;
        }
        const bool global = (entry.EntryLo0 & entry.EntryLo1 & 1) != 0 || (entry.EntryHi & kEntryHiGlobal) != 0;
        if (global || (entry.EntryHi & kEntryHiAsidMask) == (entryHi & kEntryHiAsidMask)) {
            cop0[INDEX_REGISTER] = i;
            return;
        }
    }
}

bool TLB::HasMapping(uint32_t address) const {
    if (InDirectWindow(address)) {
        return true;
    }
    for (const PageRange& range : PageRanges) {
        if (range.RangeActive != 0 && Contains(range, address)) {
            return true;
        }
    }
    return false;
}
