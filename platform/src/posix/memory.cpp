#include "memory.hpp"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace tolvane {

void advise_huge_pages(std::byte* memory, std::size_t bytes) noexcept { ::madvise(memory, bytes, MADV_HUGEPAGE); }

std::byte* reserve_pages(std::size_t bytes) {
    constexpr std::size_t HUGE = HUGE_PAGE_BYTES;
    if (bytes < HUGE || bytes > static_cast<std::size_t>(-1) - HUGE) {
        void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        return static_cast<std::byte*>(memory);
    }
    // A large block starts on a huge-page boundary, so that its pages can be huge ones and be
    // handed back whole: the slack before and after the aligned block is unmapped at once.
    void* memory = ::mmap(nullptr, bytes + HUGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    auto* start = static_cast<std::byte*>(memory);
    const std::size_t head = (HUGE - reinterpret_cast<std::uintptr_t>(start) % HUGE) % HUGE;
    const std::size_t page = page_size();
    const std::size_t mapped = (bytes + HUGE + page - 1) / page * page;
    const std::size_t used = head + (bytes + page - 1) / page * page;
    if (head > 0) ::munmap(start, head);
    if (mapped > used) ::munmap(start + used, mapped - used);
    advise_huge_pages(start + head, bytes);
    return start + head;
}

void release_pages(std::byte* memory, std::size_t bytes) noexcept {
    if (memory != nullptr) ::munmap(memory, bytes);
}

void discard_pages(std::byte* memory, std::size_t bytes) noexcept { ::madvise(memory, bytes, MADV_DONTNEED); }

std::size_t page_size() noexcept { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

}  // namespace tolvane
