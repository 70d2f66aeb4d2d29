#pragma once

#include <cstddef>

namespace Platform::detail {

// Memory for the small blocks a context keeps for as long as it registers an
// object: the object itself and its registry entry. A long-running view
// context holds one of each for every item it has seen; taken from the
// general heap they sit between the short-lived blocks of every save and
// fetch, so the heap stays cut into small holes that later allocations (the
// database's among them) have to search, and that cost grows with the
// history. Here they live in slabs of their own, packed by size, and a slab
// that empties goes back to the system.
//
// Thread: any; one lock guards the slabs (contexts of other queues make
// objects too). Blocks above kLargestPooledBlock come from the general
// heap. Under AddressSanitizer every block comes from the general heap, so
// that a use after release is caught. Failure to get memory throws
// std::bad_alloc like operator new.
struct ObjectPool {
    static constexpr std::size_t kLargestPooledBlock = 256;
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kPooled = false;
#else
    static constexpr bool kPooled = true;
#endif

    static void* allocate(std::size_t size);
    // `size` is the size given to allocate().
    static void release(void* block, std::size_t size) noexcept;

    struct Usage {
        std::size_t blocks { 0 }; // handed out and not yet released
        std::size_t slabs { 0 }; // held from the system
        std::size_t slabBytes { 0 };
    };
    static Usage usage();
};

// A standard allocator over ObjectPool, for the nodes of containers that
// keep one entry per registered object.
template<typename T>
struct ObjectPoolAllocator {
    using value_type = T;

    ObjectPoolAllocator() = default;
    template<typename U>
    ObjectPoolAllocator(const ObjectPoolAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count) { return static_cast<T*>(ObjectPool::allocate(count * sizeof(T))); }
    void deallocate(T* block, std::size_t count) noexcept { ObjectPool::release(block, count * sizeof(T)); }

    template<typename U>
    bool operator==(const ObjectPoolAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace Platform::detail
