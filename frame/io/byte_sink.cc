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
  if (outlet_ != nullptr)
    guarded([this, size] { buffer_ = outlet_->hand_over(size); });
  else
    hand_over(buffer_.data(), size);
}

void ByteSink::hand_over(const std::uint8_t* bytes, std::size_t size) {
  guarded([this, bytes, size] { writer_->write(bytes, size); });
}

void ByteSink::write_long(const std::uint8_t* bytes, std::size_t size) {
  if (outlet_ != nullptr) {
    // The bytes go to another thread, later: they are copied, a buffer at a
    // time.
    in_pieces(size, [&bytes](std::uint8_t* to, std::size_t n) {
      std::memcpy(to, bytes, n);
      bytes += n;
    });
    return;
  }
  // Fill what is left of the buffer, then write whole buffers straight from
  // the caller's bytes, and keep the tail.
  const std::size_t head = buffer_.size() - used_;
  std::memcpy(buffer_.data() + used_, bytes, head);
  used_ += head;
  flush();
  bytes += head;
  size -= head;
  if (size >= buffer_.size()) {
    const std::size_t whole = size - size % buffer_.size();
    hand_over(bytes, whole);
    bytes += whole;
    size -= whole;
  }
  if (size != 0)
    std::memcpy(buffer_.data(), bytes, size);
  used_ = size;
}

} // namespace linewright
