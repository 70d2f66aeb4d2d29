#include <Platform/HeapReturn.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Resident memory of this process in bytes.
long residentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6)) * 1024;
    }
    return 0;
}

// Touches every byte, so the block is resident.
void* touched(std::size_t size)
{
    void* block = std::malloc(size);
    std::memset(block, 1, size);
    return block;
}

// After one large block was freed (a big copy's buffer), a worker's many
// medium blocks, once freed, leave the process: they are what a capture's
// preparation or indexing thread uses and drops.
TEST(HeapReturnTest, FreedMemoryLeavesAfterALargeBlockWasFreed)
{
    Platform::returnFreedMemoryPromptly();
    std::free(touched(24L * 1024 * 1024));

    constexpr std::size_t kBlocks = 300;
    constexpr std::size_t kBlockSize = 100 * 1024;
    long during = 0;
    long after = 0;
    std::thread worker([&] {
        // Made first, so that it does not sit above the blocks it lists.
        std::vector<void*> blocks;
        blocks.reserve(kBlocks);
        const long before = residentBytes();
        for (std::size_t index = 0; index < kBlocks; ++index)
            blocks.push_back(touched(kBlockSize));
        during = residentBytes() - before;
        for (void* block : blocks)
            std::free(block);
        after = residentBytes() - before;
    });
    worker.join();

    ASSERT_GT(during, 25L * 1024 * 1024) << "the blocks were not resident while held";
    EXPECT_LT(after, 4L * 1024 * 1024) << "freed memory stayed resident";
}

} // namespace
