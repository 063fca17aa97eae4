#ifndef LINEWRIGHT_TARVIN_FIELD_BUFFER_H
#define LINEWRIGHT_TARVIN_FIELD_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "frame/io/byte_sink.h"
#include "frame/text/edit_plan.h"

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

/// The field being read, as far as earlier blocks held it: a field's
/// position is known only at its terminator, so its bytes wait here until
/// then. Memory is fixed; what does not fit goes to the spill, so a field
/// may be of any length. A field may also be decided before its end, when
/// its fate cannot hang on its terminator: its bytes then stream through.
///
/// What a field takes of the spill hangs on the field alone, not on where
/// the blocks that bring it end: a field longer than the memory is held
/// whole, the bytes its last block brings too; the memory keeps its last
/// bytes and the spill those before them, as many as the field has beyond
/// the memory's size. A field spills only in its turn
/// (ByteSink::wait_for_turn): editors side by side can share one spill,
/// which they use one field at a time in the result's order, as one thread
/// would.
class FieldBuffer {
public:
  /// `memory` and `spill` must outlive the buffer.
  FieldBuffer(std::span<std::uint8_t> memory, Spill& spill) : memory_(memory), spill_(spill) {}

  /// More bytes of the field: held, or once it is decided written to `sink`
  /// or left out.
  void append(ByteSink& sink, const std::uint8_t* bytes, std::size_t size) {
    if (state_ == State::kept)
      sink.write(bytes, size);
    else if (state_ == State::waiting)
      hold(sink, bytes, size);
  }

  /// Decides the field's fate now, as `step` says: its insertions are
  /// written, then its held bytes unless it is dropped.
  void decide(ByteSink& sink, const EditStep& step) {
    state_ = settle(sink, step) ? State::kept : State::dropped;
  }

  /// The field ends with the `rest_size` bytes at `rest`, which the caller
  /// holds: unless it was decided before, its insertions and then its held
  /// bytes, unless dropped, are written as `step` says. Returns whether the
  /// caller writes the rest: the field is kept, and its rest did not join
  /// the held bytes, as it does when they do not fit in memory with it.
  bool end(ByteSink& sink, const EditStep& step, const std::uint8_t* rest = nullptr,
           std::size_t rest_size = 0) {
    const State state = std::exchange(state_, State::waiting);
    if (state != State::waiting)
      return state == State::kept;
    if (used_ == 0 && !spilled_) { // most fields end in the block they start in
      sink.fill(insertion, step.inserts);
      return !step.dropped;
    }
    return end_held(sink, step, rest, rest_size);
  }

  /// True when no byte waits and the field is not decided.
  bool empty() const { return used_ == 0 && !spilled_ && state_ == State::waiting; }

  bool decided() const { return state_ != State::waiting; }

  /// True when `size` more bytes still fit in memory.
  bool fits(std::size_t size) const { return !spilled_ && memory_.size() - used_ >= size; }

private:
  /// An inserted field is an empty field: one comma.
  static constexpr std::uint8_t insertion = ',';

  enum class State : std::uint8_t { waiting, kept, dropped };

  // Writes the insertions, then the held bytes unless the field is
  // dropped, and forgets them; returns whether the field is kept.
  bool settle(ByteSink& sink, const EditStep& step) {
    sink.fill(insertion, step.inserts);
    if (used_ != 0 || spilled_) { // most fields end in the block they start in
      if (!step.dropped)
        write_to(sink);
      clear();
    }
    return !step.dropped;
  }

  bool end_held(ByteSink& sink, const EditStep& step, const std::uint8_t* rest,
                std::size_t rest_size);
  void hold(ByteSink& sink, const std::uint8_t* bytes, std::size_t size);
  void write_to(ByteSink& sink);
  void clear();

  std::span<std::uint8_t> memory_;
  Spill& spill_;
  std::size_t used_ = 0;
  bool spilled_ = false;
  State state_ = State::waiting;
};

} // namespace linewright

#endif
