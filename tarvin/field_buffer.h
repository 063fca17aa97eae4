#ifndef LINEWRIGHT_TARVIN_FIELD_BUFFER_H
#define LINEWRIGHT_TARVIN_FIELD_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/byte_sink.h"

namespace linewright {

/// Where a field goes that does not fit in memory.
class Spill {
public:
  virtual ~Spill() = default;
  /// Adds bytes after those already spilled. Throws IoError.
  virtual void append(const std::uint8_t* bytes, std::size_t size) = 0;
  /// Starts reading the spilled bytes from the first.
  virtual void rewind() = 0;
  /// Reads on; returns 0 when every spilled byte has been read.
  virtual std::size_t read(std::uint8_t* buffer, std::size_t size) = 0;
  /// Forgets the spilled bytes.
  virtual void clear() = 0;
};

/// The bytes of the field being read that came before the current block: a
/// field's position is known only at its terminator, so its bytes wait
/// here until then. Memory is fixed; what does not fit goes to the spill, so
/// a field may be of any length.
class FieldBuffer {
public:
  /// `memory` and `spill` must outlive the buffer.
  FieldBuffer(std::span<std::uint8_t> memory, Spill& spill) : memory_(memory), spill_(spill) {}

  void append(const std::uint8_t* bytes, std::size_t size);

  /// Writes every held byte, in order.
  void write_to(ByteSink& sink) {
    if (spilled_)
      write_spilled_to(sink);
    else if (used_ != 0)
      sink.write(memory_.data(), used_);
  }

  void clear() {
    used_ = 0;
    if (spilled_)
      forget_spill();
  }

  bool empty() const { return used_ == 0 && !spilled_; }

  /// True when `size` more bytes still fit in memory.
  bool fits(std::size_t size) const { return !spilled_ && memory_.size() - used_ >= size; }

private:
  void write_spilled_to(ByteSink& sink);
  void forget_spill();

  std::span<std::uint8_t> memory_;
  Spill& spill_;
  std::size_t used_ = 0;
  bool spilled_ = false;
};

} // namespace linewright

#endif
