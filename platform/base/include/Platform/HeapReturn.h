#pragma once

namespace Platform {

// Fixes when the C library gives freed heap memory back to the system, for
// the life of the process. Call once at start, before other threads run.
//
// Left to itself, glibc raises both thresholds after a large block is freed
// (a big copy's buffer, say) to that block's size: from then on freed memory
// below it stays resident, in the thread arenas for good. A program that
// runs for months in the background must return what a large capture used.
void returnFreedMemoryPromptly();

} // namespace Platform
