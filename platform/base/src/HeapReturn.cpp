#include <Platform/HeapReturn.h>

#include <malloc.h>

namespace Platform {

namespace {
// Blocks this large are mapped on their own and unmapped when freed.
constexpr int kMapThresholdBytes = 256 * 1024;
// Free space this large at the top of a heap goes back to the system.
constexpr int kTrimThresholdBytes = 1024 * 1024;
} // namespace

void returnFreedMemoryPromptly()
{
    // Setting either value also turns off glibc's raising of both.
    mallopt(M_MMAP_THRESHOLD, kMapThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
}

} // namespace Platform
