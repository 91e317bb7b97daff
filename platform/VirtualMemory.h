#pragma once

#include <cstddef>

enum class PageAccess { None, Read, ReadWrite, ReadWriteExecute };

size_t PageSize();

// Reserves address space as inaccessible pages; nullptr when it cannot.
void* ReserveAddressSpace(size_t size);
// Makes reserved pages usable, zero-filled, with the given access.
bool CommitPages(void* address, size_t size, PageAccess access);
bool ProtectPages(void* address, size_t size, PageAccess access);
// Drops the contents and makes the pages inaccessible again, still reserved.
bool DecommitPages(void* address, size_t size);
void ReleaseAddressSpace(void* address, size_t size);
