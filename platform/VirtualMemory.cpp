/*
 * Manages address space through reserving, committing, protecting, decommitting and releasing
 * private anonymous mappings. Commit and decommit map over a fixed address, replacing whatever is
 * there, so their range must lie inside an earlier reservation.
 */
#include "platform/VirtualMemory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {

int Protection(PageAccess access) {
    switch (access) {
    case PageAccess::None: return PROT_NONE;
    case PageAccess::Read: return PROT_READ;
    case PageAccess::ReadWrite: return PROT_READ | PROT_WRITE;
    case PageAccess::ReadWriteExecute: return PROT_READ | PROT_WRITE | PROT_EXEC;
    }
    return PROT_NONE;
}

}  // namespace

size_t PageSize() {
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void* ReserveAddressSpace(size_t size) {
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool CommitPages(void* address, size_t size, PageAccess access) {
    // A fresh mapping gives zeroed pages, so committing a range again loses its contents;
    // ProtectPages changes access and keeps them.
    void* p = mmap(address, size, Protection(access), MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    return p == address;
}

bool ProtectPages(void* address, size_t size, PageAccess access) {
    return mprotect(address, size, Protection(access)) == 0;
}

bool DecommitPages(void* address, size_t size) {
    // Mapping anew discards the old pages, which mprotect alone would keep.
    void* p = mmap(address, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    return p == address;
}

void ReleaseAddressSpace(void* address, size_t size) {
    if (address != nullptr) {
        munmap(address, size);
    }
}
