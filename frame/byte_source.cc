/*
 * Hands out bytes held in memory piece by piece, returning 0 once none are left.
 */
#include "byte_source.h"

#include <algorithm>
#include <cstring>

namespace linewright {

std::size_t MemoryReader::read(std::uint8_t* buffer, std::size_t size) {
  const std::size_t n = std::min({size, piece_, bytes_.size()});
  if (n != 0)
    std::memcpy(buffer, bytes_.data(), n);
  bytes_ = bytes_.subspan(n);
  return n;
}

} // namespace linewright
