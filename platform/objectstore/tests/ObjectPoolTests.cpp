/*
 * Tests the block pool through its static allocate, release and usage functions. The parameterised
 * test fills blocks of several sizes with byte patterns and reads them back while they are all
 * still held. The other two compare usage figures from before and after a run, because absolute
 * figures would include blocks held elsewhere in the process. A block is released with the size it
 * was allocated with.
 */
#include "ObjectPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Platform::detail::ObjectPool;

// Every block of a size: aligned as operator new promises for it, writable
// over its whole length without touching its neighbours.
struct SizeCase {
    const char* name;
    std::size_t size;
};

class ObjectPoolSizeTest : public testing::TestWithParam<SizeCase> { };

TEST_P(ObjectPoolSizeTest, BlocksAreAlignedAndApart)
{
    const std::size_t size = GetParam().size;
    // Only a size divisible by 16 can belong to a type that needs 16-byte alignment, so 144 is
    // checked for 16, but 72 and 24 for 8.
    const std::size_t alignment = size % 16 == 0 ? 16 : 8;
    std::vector<unsigned char*> blocks;
    for (int index = 0; index < 3000; ++index) {
        auto* block = static_cast<unsigned char*>(ObjectPool::allocate(size));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u) << "block " << index;
        // No block is released before the check below, so an overlap shows as a foreign byte.
        // Consecutive blocks differ: block 255 is filled with 0xff, block 256 with 0.
        std::memset(block, index & 0xff, size);
        blocks.push_back(block);
    }
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        const unsigned char expected = static_cast<unsigned char>(index & 0xff);
        ASSERT_TRUE(std::all_of(blocks[index], blocks[index] + size, [&](unsigned char byte) { return byte == expected; }))
            << "block " << index << " was overwritten";
    }
    for (unsigned char* block : blocks)
        ObjectPool::release(block, size);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ObjectPoolSizeTest,
    testing::Values(SizeCase { "one_byte", 1 }, SizeCase { "registry_entry", 24 }, SizeCase { "object", 72 },
        SizeCase { "sixteen_multiple", 144 }, SizeCase { "largest_pooled", ObjectPool::kLargestPooledBlock },
        SizeCase { "past_the_pool", ObjectPool::kLargestPooledBlock + 1 }, SizeCase { "page", 4096 }),
    [](const auto& row) { return std::string(row.param.name); });

class ObjectPoolTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here keeps the test body from running, as its usage figures presume that the
        // pool serves the blocks.
        if (!ObjectPool::kPooled)
            GTEST_SKIP() << "blocks come from the general heap in this build";
    }
};

// Objects released in bulk (a context reset, a background context going)
// give their slabs back; a released block is used again before new memory.
TEST_F(ObjectPoolTest, ReleasedSlabsGoBackAndFreeBlocksAreReused)
{
    constexpr std::size_t kSize = 200; // a size no other test here holds
    const ObjectPool::Usage before = ObjectPool::usage();
    std::vector<void*> blocks;
    for (int index = 0; index < 10000; ++index)
        blocks.push_back(ObjectPool::allocate(kSize));
    const ObjectPool::Usage full = ObjectPool::usage();
    EXPECT_EQ(full.blocks, before.blocks + blocks.size());
    EXPECT_GE(full.slabBytes - before.slabBytes, blocks.size() * kSize);
    // 10000 blocks of 200 bytes need 2,000,000 bytes, so the slabs may take at most 2,200,000.
    EXPECT_LE(full.slabBytes - before.slabBytes, blocks.size() * kSize * 11 / 10) << "slabs are packed";

    void* freed = blocks[5000];
    ObjectPool::release(freed, kSize);
    // Goes back into the same slot, so the vector still holds 10000 live blocks and the loop below
    // releases each once.
    blocks[5000] = ObjectPool::allocate(kSize);
    EXPECT_EQ(blocks[5000], freed);
    EXPECT_EQ(ObjectPool::usage().slabs, full.slabs);

    for (void* block : blocks)
        ObjectPool::release(block, kSize);
    const ObjectPool::Usage after = ObjectPool::usage();
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_LE(after.slabs, before.slabs + 1) << "one empty slab per size may stay";
}

// Contexts of other queues make and release objects at the same time.
TEST_F(ObjectPoolTest, ThreadsShareThePool)
{
    const ObjectPool::Usage before = ObjectPool::usage();
    std::vector<std::thread> threads;
    std::atomic<int> damaged { 0 };
    for (int thread = 0; thread < 4; ++thread) {
        // The thread number is captured by value because the loop goes on changing it.
        threads.emplace_back([&, thread] {
            std::vector<std::uint64_t*> blocks;
            for (int round = 0; round < 20; ++round) {
                for (int index = 0; index < 2000; ++index) {
                    auto* block = static_cast<std::uint64_t*>(ObjectPool::allocate(40));
                    // Thread 3 with index 5 writes 0x300000005, so a block handed to two threads
                    // at once would lose one of its tags.
                    block[0] = static_cast<std::uint64_t>(thread) << 32 | static_cast<std::uint64_t>(index);
                    blocks.push_back(block);
                }
                for (std::size_t index = 0; index < blocks.size(); ++index) {
                    // Read before the release, since afterwards another thread may own the block
                    // and write its own tag.
                    if (blocks[index][0] != (static_cast<std::uint64_t>(thread) << 32 | index))
                        ++damaged;
                    ObjectPool::release(blocks[index], 40);
                }
                blocks.clear();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(damaged.load(), 0);
    EXPECT_EQ(ObjectPool::usage().blocks, before.blocks);
}

} // namespace
