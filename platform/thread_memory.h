// The address space that the formatting threads take. Once their blocks are sized they allocate
// almost nothing, yet each thread's first allocation would reserve a malloc arena of 64 MB of
// address space, and each stack 8 MB: fifteen threads then need over a gigabyte, more than a
// `ulimit -v 800000` allows, where one thread converts in 30 MB.
#pragma once

namespace morvane::detail {

namespace thread_memory {

// For the whole process, before any thread starts: one arena shared by every thread, and stacks of
// 2 MB for the threads started afterwards.
void ShareArenasAndShrinkStacks();

}  // namespace thread_memory

}  // namespace morvane::detail
