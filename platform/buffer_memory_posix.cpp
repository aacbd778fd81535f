/*
 * Requests of 2 MB or more are aligned to huge pages and smaller ones come from malloc; both are
 * memory that the one free in Release can give back.
 */
#include "platform/buffer_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace morvane::detail {

namespace buffer_memory {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

void Release::operator()(char* bytes) const noexcept { std::free(bytes); }

Bytes Allocate(std::size_t& capacity) {
  void* bytes = nullptr;
  if (capacity >= kHugePage) {
    // Rounds up to whole huge pages, so 3 MB becomes 4 MB, and the caller learns the larger size.
    capacity = (capacity + kHugePage - 1) / kHugePage * kHugePage;
    bytes = std::aligned_alloc(kHugePage, capacity);
    // Only advice: without huge pages the buffer works the same.
    if (bytes != nullptr) (void)::madvise(bytes, capacity, MADV_HUGEPAGE);
  } else {
    bytes = std::malloc(capacity == 0 ? 1 : capacity);
  }
  if (bytes == nullptr) throw std::bad_alloc();
  return Bytes(static_cast<char*>(bytes));
}

}  // namespace buffer_memory

}  // namespace morvane::detail
