/*
 * Both functions choose between the ordinary heap and 2 MiB-aligned storage from the byte count
 * alone, so nothing in a block records which kind it is.
 */
#include "memory.hpp"

namespace tolvane {
namespace {

std::size_t rounded_to_huge_pages(std::size_t bytes) noexcept {
    // 3 MiB becomes 4 MiB, while exactly 2 MiB stays as it is.
    return (bytes + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
}

}  // namespace

std::byte* allocate_buffer(std::size_t bytes) {
    if (bytes < HUGE_PAGE_BYTES) return static_cast<std::byte*>(::operator new(bytes));
    // Adding almost a whole huge page in the rounding would wrap around for a count this large.
    if (bytes > static_cast<std::size_t>(-1) - HUGE_PAGE_BYTES) throw std::bad_alloc();
    const std::size_t rounded = rounded_to_huge_pages(bytes);
    auto* memory = static_cast<std::byte*>(::operator new(rounded, std::align_val_t{HUGE_PAGE_BYTES}));
    advise_huge_pages(memory, rounded);  // a hint: without it the pages are merely small
    return memory;
}

void release_buffer(std::byte* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) return;
    if (bytes < HUGE_PAGE_BYTES) {
        ::operator delete(memory);
    } else {
        ::operator delete(memory, std::align_val_t{HUGE_PAGE_BYTES});
    }
}

}  // namespace tolvane
