// Memory for large buffers: blocks of 2 MiB and more are aligned to 2 MiB and advised to the
// kernel as huge-page candidates (on Linux; Windows has no such advice for ordinary memory), since
// touching fresh memory 4 KiB page by page costs more than the work done on a large picture or
// file. Smaller blocks come from the ordinary heap.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace tolvane {

// The size and alignment of a huge page, the unit in which large blocks are laid out.
inline constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{2} << 20;

// Throws std::bad_alloc when the memory cannot be obtained. `bytes` must be passed unchanged to
// release_buffer.
std::byte* allocate_buffer(std::size_t bytes);
void release_buffer(std::byte* memory, std::size_t bytes) noexcept;

// Asks the system to back [memory, memory + bytes) with huge pages where it can (a hint).
void advise_huge_pages(std::byte* memory, std::size_t bytes) noexcept;

// Pages taken straight from the system, zero until written, for a large output that is written
// once and read in order: the pages already read can be handed back while the rest stays in
// use. Throws std::bad_alloc. `bytes` must be passed unchanged to release_pages.
std::byte* reserve_pages(std::size_t bytes);
void release_pages(std::byte* memory, std::size_t bytes) noexcept;

// Hands the whole pages of [memory, memory + bytes) back to the system; their content is lost
// (the range stays usable). `memory` must start a page.
void discard_pages(std::byte* memory, std::size_t bytes) noexcept;

// The size of a page of memory.
std::size_t page_size() noexcept;

// An allocator on top of those two that leaves new elements uninitialised (no zero filling) when a
// container grows without a value, for buffers that are written before they are read.
template <class T>
struct BufferAllocator {
    using value_type = T;

    BufferAllocator() noexcept = default;
    template <class U>
    BufferAllocator(const BufferAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return reinterpret_cast<T*>(allocate_buffer(count * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t count) noexcept {
        release_buffer(reinterpret_cast<std::byte*>(memory), count * sizeof(T));
    }

    template <class U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... Args>
    void construct(U* place, Args&&... args) {
        std::construct_at(place, std::forward<Args>(args)...);
    }

    template <class U>
    friend bool operator==(const BufferAllocator&, const BufferAllocator<U>&) noexcept {
        return true;
    }
};

}  // namespace tolvane
