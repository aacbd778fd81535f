// Memory for the large text buffers that the formatting threads fill and the writing thread hands
// to the kernel. From the size of a huge page on, it is asked for in huge pages, where the system
// grants them on request: filling it and copying it into the page cache then walk one page per
// 2 MB instead of one per 4 KB. For the ring of a 10 M-point "/CSV" on 15 CPUs that took some 5% off
// the whole run (measured), at the cost of a whole 2 MB page for each buffer in use, however little
// of it the text fills.
#pragma once

#include <cstddef>
#include <memory>

namespace morvane::detail {

namespace buffer_memory {

struct Release {
  void operator()(char* bytes) const noexcept;
};
using Bytes = std::unique_ptr<char[], Release>;

// At least `capacity` bytes, left unfilled; `capacity` becomes the size allocated. Raises
// std::bad_alloc when there is no memory.
Bytes Allocate(std::size_t& capacity);

}  // namespace buffer_memory

}  // namespace morvane::detail
