#ifndef LINEWRIGHT_TARVIN_FIELD_PASS_H
#define LINEWRIGHT_TARVIN_FIELD_PASS_H

#include <bit>
#include <cstddef>
#include <cstdint>

#include "frame/io/byte_sink.h"
#include "frame/text/dos_text.h"
#include "frame/text/edit_plan.h"
#include "tarvin/field_buffer.h"
#include "tarvin/field_window.h"
#include "tarvin/pass_state.h"
#include "tarvin/quote_rule.h"

namespace linewright {

/// tarvin's pass a window at a time, from field end to field end, for any
/// plan and any field, held or not: the field ends are the commas outside
/// quotes and the line ends, found with a few bit operations. It owns the
/// pass's state, which the line pass (line_pass.h) takes over where line
/// ends are idle and no field is held. What runs for each window is inlined
/// into the pass's entry, as it was when the two were one.
class FieldPass {
public:
  FieldPass(ByteSink& result, const EditPlan& plan, FieldBuffer& held);

  PassState& state() { return state_; }

  /// A block from `begin` to `end` starts, the current field with it.
  void start_block(const std::uint8_t* begin, const std::uint8_t* end) {
    state_.kept = begin;
    state_.field = begin;
    state_.block_end = end;
  }

  /// Edits the `n` bytes at `at`, 1 to 64. Returns false when the
  /// end-of-file marker ended the pass.
  [[gnu::always_inline]] bool edit_window(const std::uint8_t* at, std::size_t n) {
    const FieldWindow window = window_of<BaseBits>(at, n);
    // Skipping, the bytes before the next line end do not count.
    const std::uint64_t counted = state_.skipping ? window.from_first_end() : window.valid;
    std::uint8_t open = state_.skipping ? 0 : state_.quote;
    const std::uint64_t inside = quoted_bytes<BaseBits>(window.ends, window.double_quotes & counted,
                                                        window.apostrophes & counted, open);
    const std::uint64_t commas = window.commas & ~inside & counted;
    std::uint64_t ends = commas | (window.ends & counted);
    while (ends != 0) {
      const auto bit = static_cast<unsigned>(std::countr_zero(ends));
      ends &= ends - 1;
      if (!end_field_at(at + bit))
        return false;
      if (state_.skipping)
        ends &= window.from_end_after(bit);
    }
    state_.quote = state_.skipping ? 0 : open;
    return true;
  }

  /// The block ends inside a field: what of it the block holds waits with
  /// the field buffer, or streams through it once the field's fate is
  /// known.
  void end_block(const std::uint8_t* end);

  /// End of input ends the last field; after a final line end it is empty.
  void end_input();

private:
  // Once the fields still to come in a line are all idle and line ends are
  // too, nothing matters up to the next line end, not commas, not quotes:
  // the pass skips to it.
  bool rest_of_line_idle() const {
    return line_ends_idle_ && state_.counter.value() + 1 >= plan_.idle_from();
  }

  // The byte at `at` ends a field. Returns false when it is the end-of-file
  // marker, which ends the pass. Skipping, the field is idle and nothing is
  // held, so ending it writes nothing.
  [[gnu::always_inline]] bool end_field_at(const std::uint8_t* at) {
    const std::uint8_t byte = *at;
    end_field(state_.field, at + 1, state_.counter.update(byte));
    state_.field = at + 1;
    if (byte == end_of_file_marker) {
      write_kept(state_.field);
      return false;
    }
    state_.skipping = rest_of_line_idle();
    return true;
  }

  // The field from `field` to `after` has ended, at `position`.
  [[gnu::always_inline]] void end_field(const std::uint8_t* field, const std::uint8_t* after,
                                        Position position) {
    state_.quote = 0;
    if (plan_.idle(position) && held_.empty())
      return; // kept as it is: it stays in the stretch
    write_kept(field);
    const bool kept =
        held_.end(result_, plan_.at(position), field, static_cast<std::size_t>(after - field));
    state_.kept = kept ? field : after;
  }

  [[gnu::always_inline]] void write_kept(const std::uint8_t* to) {
    result_.write_in_block(state_.kept, static_cast<std::size_t>(to - state_.kept),
                           state_.block_end);
    state_.kept = to;
  }

  ByteSink& result_;
  const EditPlan& plan_;
  FieldBuffer& held_;
  const bool line_ends_idle_;
  PassState state_;
};

} // namespace linewright

#endif
