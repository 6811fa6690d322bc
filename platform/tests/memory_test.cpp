// Large buffers and pages from the system: aligned as promised, usable, and refused with
// std::bad_alloc (never a crash) when the system cannot give them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "memory.hpp"

namespace tolvane {
namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

// AddressSanitizer ends the run on an allocation it cannot make instead of throwing.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool UNDER_ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UNDER_ADDRESS_SANITIZER = true;
#else
constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif

TEST(Memory, LargeBuffersAreAlignedAndUsable) {
    for (const std::size_t bytes : {std::size_t{100}, 2 * MiB - 1, 2 * MiB, 5 * MiB + 3}) {
        std::byte* memory = allocate_buffer(bytes);
        ASSERT_NE(memory, nullptr);
        if (bytes >= 2 * MiB) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % (2 * MiB), 0u) << bytes;
        }
        std::memset(memory, 0x5A, bytes);
        EXPECT_EQ(memory[bytes - 1], std::byte{0x5A});
        release_buffer(memory, bytes);
    }
}

TEST(Memory, WhatCannotBeObtainedIsABadAlloc) {
    const std::size_t huge = static_cast<std::size_t>(-1) / 2;
    EXPECT_THROW(release_pages(reserve_pages(huge), huge), std::bad_alloc);
    if (UNDER_ADDRESS_SANITIZER) GTEST_SKIP() << "AddressSanitizer stops at an allocation it cannot make";
    EXPECT_THROW(release_buffer(allocate_buffer(huge), huge), std::bad_alloc);
    EXPECT_THROW(release_buffer(allocate_buffer(static_cast<std::size_t>(-1)), static_cast<std::size_t>(-1)),
                 std::bad_alloc);
}

TEST(Memory, PagesStartZeroAndStayUsableAfterBeingHandedBack) {
    const std::size_t page = page_size();
    ASSERT_GE(page, 4096u);
    const std::size_t bytes = 64 * page;
    std::byte* pages = reserve_pages(bytes);
    for (std::size_t i = 0; i < bytes; i += page) EXPECT_EQ(pages[i], std::byte{0});
    std::memset(pages, 1, bytes);
    discard_pages(pages, 32 * page);
    // The rest keeps its content; the discarded range may be written again.
    EXPECT_EQ(pages[32 * page], std::byte{1});
    EXPECT_EQ(pages[bytes - 1], std::byte{1});
    std::memset(pages, 2, 32 * page);
    EXPECT_EQ(pages[0], std::byte{2});
    release_pages(pages, bytes);
}

}  // namespace
}  // namespace tolvane
