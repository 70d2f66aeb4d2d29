#include "ObjectPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <new>

namespace Platform::detail {

namespace {

// Blocks are sized in steps of 8; a size that is a multiple of 16 lands on
// 16-byte bounds (slab and header are), as operator new promises types that
// need it.
constexpr std::size_t kGranule = 8;
constexpr std::size_t kClassCount = ObjectPool::kLargestPooledBlock / kGranule;
// A slab is aligned to its size, so a block finds its slab by masking.
constexpr std::size_t kSlabSize = 64 * 1024;

struct Slab {
    Slab* previous { nullptr };
    Slab* next { nullptr };
    void* freeList { nullptr };
    std::size_t live { 0 };
    std::size_t bump { 0 }; // offset of the first block never handed out
    std::size_t blockSize { 0 };
    std::size_t classIndex { 0 };
    bool hasRoom { false }; // on its class's list of slabs with room
};
constexpr std::size_t kHeaderSize = (sizeof(Slab) + 15) / 16 * 16;

struct SizeClass {
    Slab* withRoom { nullptr }; // slabs with a free block, most recently freed into first
};

struct Pool {
    std::mutex lock;
    std::array<SizeClass, kClassCount> classes;
    ObjectPool::Usage usage;

    Slab* makeSlab(std::size_t classIndex)
    {
        // Twice the size, then the unaligned ends go back: mmap aligns to pages only.
        void* mapped = mmap(nullptr, 2 * kSlabSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + kSlabSize - 1) & ~(kSlabSize - 1);
        if (aligned > start)
            munmap(mapped, aligned - start);
        if (const std::uintptr_t tail = aligned + kSlabSize; tail < start + 2 * kSlabSize)
            munmap(reinterpret_cast<void*>(tail), start + 2 * kSlabSize - tail);
        auto* slab = new (reinterpret_cast<void*>(aligned)) Slab;
        slab->bump = kHeaderSize;
        slab->blockSize = (classIndex + 1) * kGranule;
        slab->classIndex = classIndex;
        ++usage.slabs;
        usage.slabBytes += kSlabSize;
        return slab;
    }

    void addWithRoom(Slab& slab)
    {
        SizeClass& sizeClass = classes[slab.classIndex];
        slab.previous = nullptr;
        slab.next = sizeClass.withRoom;
        if (slab.next)
            slab.next->previous = &slab;
        sizeClass.withRoom = &slab;
        slab.hasRoom = true;
    }

    void removeWithRoom(Slab& slab)
    {
        SizeClass& sizeClass = classes[slab.classIndex];
        if (slab.previous)
            slab.previous->next = slab.next;
        else
            sizeClass.withRoom = slab.next;
        if (slab.next)
            slab.next->previous = slab.previous;
        slab.previous = slab.next = nullptr;
        slab.hasRoom = false;
    }

    void* allocate(std::size_t size)
    {
        const std::size_t classIndex = (std::max<std::size_t>(size, 1) - 1) / kGranule;
        const std::scoped_lock guard(lock);
        Slab* slab = classes[classIndex].withRoom;
        if (!slab) {
            slab = makeSlab(classIndex);
            addWithRoom(*slab);
        }
        void* block = slab->freeList;
        if (block) {
            slab->freeList = *static_cast<void**>(block);
        } else {
            block = reinterpret_cast<char*>(slab) + slab->bump;
            slab->bump += slab->blockSize;
        }
        ++slab->live;
        ++usage.blocks;
        if (!slab->freeList && slab->bump + slab->blockSize > kSlabSize)
            removeWithRoom(*slab);
        return block;
    }

    void release(void* block) noexcept
    {
        auto* slab = reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(block) & ~(kSlabSize - 1));
        const std::scoped_lock guard(lock);
        *static_cast<void**>(block) = slab->freeList;
        slab->freeList = block;
        --slab->live;
        --usage.blocks;
        if (!slab->hasRoom)
            addWithRoom(*slab);
        // An empty slab goes back unless it is its class's only one with
        // room: a class that keeps making and releasing one object would
        // otherwise map and unmap a slab each time.
        if (slab->live == 0 && (slab->previous || slab->next)) {
            removeWithRoom(*slab);
            slab->~Slab();
            munmap(slab, kSlabSize);
            --usage.slabs;
            usage.slabBytes -= kSlabSize;
        }
    }
};

// Never destroyed: objects may be released while statics are torn down.
Pool& pool()
{
    static Pool* const instance = new Pool;
    return *instance;
}

} // namespace

void* ObjectPool::allocate(std::size_t size)
{
    if (!ObjectPool::kPooled || size > kLargestPooledBlock)
        return ::operator new(size);
    return pool().allocate(size);
}

void ObjectPool::release(void* block, std::size_t size) noexcept
{
    if (!block)
        return;
    if (!ObjectPool::kPooled || size > kLargestPooledBlock) {
        ::operator delete(block, size);
        return;
    }
    pool().release(block);
}

ObjectPool::Usage ObjectPool::usage()
{
    Pool& instance = pool();
    const std::scoped_lock guard(instance.lock);
    return instance.usage;
}

} // namespace Platform::detail
