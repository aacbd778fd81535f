#include "platform/buffer_memory.h"

#include <cstdlib>
#include <new>

namespace morvane::detail {

namespace buffer_memory {

// Large pages on Windows need a privilege that an ordinary user lacks: plain memory serves.
void Release::operator()(char* bytes) const noexcept { std::free(bytes); }

Bytes Allocate(std::size_t& capacity) {
  void* bytes = std::malloc(capacity == 0 ? 1 : capacity);
  if (bytes == nullptr) throw std::bad_alloc();
  return Bytes(static_cast<char*>(bytes));
}

}  // namespace buffer_memory

}  // namespace morvane::detail
