#include "frame/io/byte_sink.h"

namespace linewright {

void ByteSink::fill_some(std::uint8_t byte, std::size_t count) {
  in_pieces(count, [byte](std::uint8_t* to, std::size_t n) { std::memset(to, byte, n); });
}

void ByteSink::flush() {
  if (used_ == 0)
    return;
  // Forget the bytes before handing them over: after a failed write the
  // sink must not try to write them again.
  const std::size_t size = used_;
  used_ = 0;
  guarded([this, size] { buffer_ = outlet_->hand_over(size); });
}

void ByteSink::write_long(const std::uint8_t* bytes, std::size_t size) {
  const std::uint8_t* next = bytes;
  in_pieces(size, [&next](std::uint8_t* to, std::size_t n) {
    std::memcpy(to, next, n);
    next += n;
  });
}

} // namespace linewright
