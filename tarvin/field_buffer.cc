#include "tarvin/field_buffer.h"

#include <cstring>

namespace linewright {

bool FieldBuffer::end_held(ByteSink& sink, const EditStep& step, const std::uint8_t* rest,
                           std::size_t rest_size) {
  if (rest_size == 0 || fits(rest_size))
    return settle(sink, step);
  // Held with the rest, the field takes the same of the spill wherever its
  // last block starts.
  hold(sink, rest, rest_size);
  settle(sink, step);
  return false;
}

void FieldBuffer::hold(ByteSink& sink, const std::uint8_t* bytes, std::size_t size) {
  const std::size_t room = memory_.size() - used_;
  if (size <= room) {
    std::memcpy(memory_.data() + used_, bytes, size);
    used_ += size;
    return;
  }
  // The memory keeps the field's last bytes; those before them go to the
  // spill, the oldest first, so that the spill holds just what is beyond
  // the memory.
  if (!spilled_)
    sink.wait_for_turn();
  spilled_ = true;
  const std::size_t excess = size - room;
  if (excess >= used_) {
    spill_.append(memory_.data(), used_);
    spill_.append(bytes, excess - used_);
    std::memcpy(memory_.data(), bytes + (excess - used_), memory_.size());
  } else {
    spill_.append(memory_.data(), excess);
    std::memmove(memory_.data(), memory_.data() + excess, used_ - excess);
    std::memcpy(memory_.data() + (used_ - excess), bytes, size);
  }
  used_ = memory_.size();
}

void FieldBuffer::write_to(ByteSink& sink) {
  if (spilled_) {
    // Read back straight into the result, ahead of the memory's bytes.
    spill_.rewind();
    const std::size_t most = sink.capacity();
    for (std::size_t n; (n = spill_.read(sink.room(most), most)) != 0;)
      sink.commit(n);
  }
  sink.write(memory_.data(), used_);
}

void FieldBuffer::clear() {
  used_ = 0;
  if (spilled_) {
    spill_.clear();
    spilled_ = false;
  }
}

} // namespace linewright
