#include "tarvin/field_buffer.h"

#include <algorithm>
#include <cstring>

namespace linewright {

void FieldBuffer::hold(const std::uint8_t* bytes, std::size_t size) {
  while (size != 0) {
    if (used_ == memory_.size()) {
      spill_.append(memory_.data(), used_);
      spilled_ = true;
      used_ = 0;
    }
    const std::size_t n = std::min(size, memory_.size() - used_);
    std::memcpy(memory_.data() + used_, bytes, n);
    used_ += n;
    bytes += n;
    size -= n;
  }
}

void FieldBuffer::write_to(ByteSink& sink) {
  if (!spilled_) {
    sink.write(memory_.data(), used_);
    return;
  }
  // The memory is needed to read the spill back, so its bytes join the
  // spill first.
  spill_.append(memory_.data(), used_);
  used_ = 0;
  spill_.rewind();
  for (std::size_t n; (n = spill_.read(memory_.data(), memory_.size())) != 0;)
    sink.write(memory_.data(), n);
}

void FieldBuffer::clear() {
  used_ = 0;
  if (spilled_) {
    spill_.clear();
    spilled_ = false;
  }
}

} // namespace linewright
