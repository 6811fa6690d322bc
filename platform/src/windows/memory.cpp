#include "memory.hpp"

#include <windows.h>

namespace tolvane {

void advise_huge_pages(std::byte*, std::size_t) noexcept {
    // Large pages on Windows need a privilege and must be taken as such when allocated; ordinary
    // memory has no advice to give.
}

std::byte* reserve_pages(std::size_t bytes) {
    // Committed memory is charged against the commit limit at once but given physical pages only
    // when touched, zero-filled as with an anonymous mapping.
    void* memory = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<std::byte*>(memory);
}

void release_pages(std::byte* memory, std::size_t) noexcept {
    if (memory != nullptr) ::VirtualFree(memory, 0, MEM_RELEASE);
}

void discard_pages(std::byte* memory, std::size_t bytes) noexcept {
    // MEM_RESET: the content is no longer wanted, so the pages leave the working set without
    // being written to the page file, and the range stays committed and usable.
    if (bytes != 0) ::VirtualAlloc(memory, bytes, MEM_RESET, PAGE_READWRITE);
}

std::size_t page_size() noexcept {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return info.dwPageSize;
}

}  // namespace tolvane
