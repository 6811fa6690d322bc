#include "memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace tolvane {

void advise_huge_pages(std::byte* memory, std::size_t bytes) noexcept { ::madvise(memory, bytes, MADV_HUGEPAGE); }

std::byte* reserve_pages(std::size_t bytes) {
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    return static_cast<std::byte*>(memory);
}

void release_pages(std::byte* memory, std::size_t bytes) noexcept {
    if (memory != nullptr) ::munmap(memory, bytes);
}

void discard_pages(std::byte* memory, std::size_t bytes) noexcept { ::madvise(memory, bytes, MADV_DONTNEED); }

std::size_t page_size() noexcept { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

}  // namespace tolvane
