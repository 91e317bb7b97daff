/*
 * Takes pages through reserve, commit, protect, decommit and release on real memory. Each test
 * reserves its own range, and a page must be committed before it can be used. Offsets are
 * multiples of PageSize(), so nothing here assumes a particular page size.
 */
#include "platform/VirtualMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(VirtualMemoryTest, CommittedPagesAreZeroAndWritable) {
    size_t page = PageSize();
    auto* base = static_cast<uint8_t*>(ReserveAddressSpace(16 * page));
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(CommitPages(base + 4 * page, 2 * page, PageAccess::ReadWrite));
    for (size_t i = 0; i < 2 * page; i++) ASSERT_EQ(base[4 * page + i], 0);
    base[4 * page + 17] = 0x5A;
    EXPECT_EQ(base[4 * page + 17], 0x5A);
    ASSERT_TRUE(DecommitPages(base + 4 * page, 2 * page));
    // One page is enough here, since offset 17 lies in the first of the two decommitted pages.
    ASSERT_TRUE(CommitPages(base + 4 * page, page, PageAccess::ReadWrite));
    EXPECT_EQ(base[4 * page + 17], 0) << "decommitted contents are dropped";
    ReleaseAddressSpace(base, 16 * page);
}

TEST(VirtualMemoryDeathTest, ReservedPagesFaultOnAccess) {
    size_t page = PageSize();
    auto* base = static_cast<volatile uint8_t*>(ReserveAddressSpace(4 * page));
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(CommitPages(const_cast<uint8_t*>(base), page, PageAccess::ReadWrite));
    // The write runs in a child process, so the fault ends the child and this process goes on to
    // the next check.
    EXPECT_DEATH(base[page] = 1, "");
    ASSERT_TRUE(ProtectPages(const_cast<uint8_t*>(base), page, PageAccess::Read));
    EXPECT_DEATH(base[0] = 1, "");
    EXPECT_EQ(base[0], 0);
}

TEST(VirtualMemoryTest, ExecutablePagesRunCode) {
    size_t page = PageSize();
    auto* code = static_cast<uint8_t*>(ReserveAddressSpace(page));
    ASSERT_NE(code, nullptr);
    ASSERT_TRUE(CommitPages(code, page, PageAccess::ReadWriteExecute));
    const uint8_t movEax42Ret[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};
    std::memcpy(code, movEax42Ret, sizeof movEax42Ret);
    auto fn = reinterpret_cast<int (*)()>(code);
    EXPECT_EQ(fn(), 42);
    ReleaseAddressSpace(code, page);
}

}  // namespace
