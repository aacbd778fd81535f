// Byte-order helpers: the one place that reverses bytes. Everything else asks for a value "in the
// file's order" and gets it in host order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace morvane::detail {

// Load's `swapBytes` means "the file is big-endian": true only on a little-endian host.
static_assert(std::endian::native == std::endian::little, "the byte order helpers assume a little-endian host");

namespace byte_order {

template <typename T>
T Reverse(T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  if constexpr (sizeof(T) == 1) {
    return value;
  } else if constexpr (sizeof(T) == 2) {
    return std::bit_cast<T>(__builtin_bswap16(std::bit_cast<std::uint16_t>(value)));
  } else if constexpr (sizeof(T) == 4) {
    return std::bit_cast<T>(__builtin_bswap32(std::bit_cast<std::uint32_t>(value)));
  } else {
    static_assert(sizeof(T) == 8);
    return std::bit_cast<T>(__builtin_bswap64(std::bit_cast<std::uint64_t>(value)));
  }
}

// Reads a T stored at `bytes` (any alignment); `swapBytes` says the file is big-endian.
template <typename T>
T Load(const void* bytes, bool swapBytes) {
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return swapBytes ? Reverse(value) : value;
}

}  // namespace byte_order

}  // namespace morvane::detail
