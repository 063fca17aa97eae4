#include "tarvin/tarvin_pass.h"

#include <algorithm>
#include <bit>

#include "frame/text/position_counter.h"
#include "tarvin/field_window.h"

namespace linewright {

namespace {

// The pass over one input. Fields that are kept as they are stay in one
// stretch of the block, written together when a field that changes, or the
// block's end, breaks it: `kept_` is where that stretch starts.
class FieldEditor {
public:
  FieldEditor(ByteSink& result, const EditPlan& plan, FieldBuffer& held)
      : result_(result), plan_(plan), held_(held), line_ends_idle_(plan.idle(0)) {
    skipping_ = rest_of_line_idle();
  }

  void edit(ByteSource& input, bool last) {
    for (std::span<const std::uint8_t> block; !(block = input.next_block()).empty();)
      if (!edit_block(block.data(), block.data() + block.size()))
        return;
    // A stretch of whole lines that more lines follow has no end of input.
    if (last && input.input_ended())
      end_input();
  }

private:
  // Once the fields still to come in a line are all idle and line ends are
  // too, nothing matters up to the next line end, not commas, not quotes:
  // the pass skips to it. This is 15-20 % of the pass's time on a CSV whose
  // edits touch only the first fields.
  bool rest_of_line_idle() const {
    return line_ends_idle_ && counter_.value() + 1 >= plan_.idle_from();
  }

  // Returns false when the end-of-file marker ended the pass.
  bool edit_block(const std::uint8_t* begin, const std::uint8_t* end) {
    kept_ = begin;
    field_ = begin;
    block_end_ = end;
    for (const std::uint8_t* window = begin; window != end;) {
      const auto n = std::min(FieldWindow::width, static_cast<std::size_t>(end - window));
      if (!edit_window(window, FieldWindow::of(window, n)))
        return false;
      window += n;
    }
    end_block(end);
    return true;
  }

  // The field ends are the commas outside quotes and the line ends, found
  // with a few bit operations. Only where a quote spans a line end are the
  // window's commas and quotes taken one by one.
  bool edit_window(const std::uint8_t* at, const FieldWindow& window) {
    // Skipping, the bytes before the next line end do not count.
    const std::uint64_t counted = skipping_ ? window.from_first_end() : window.valid;
    std::uint64_t inside = 0;
    std::uint8_t open = skipping_ ? 0 : quote_;
    if (!quoted_bytes(window, window.double_quotes & counted, window.apostrophes & counted, open,
                      inside))
      return edit_byte_by_byte(at, window);
    const std::uint64_t commas = window.commas & ~inside & counted;
    if (line_ends_idle_ && window.markers == 0 && held_.empty()) {
      edit_lines(at, commas, window.ends & counted);
      quote_ = skipping_ ? 0 : open;
      return true;
    }
    std::uint64_t ends = commas | (window.ends & counted);
    while (ends != 0) {
      const auto bit = static_cast<unsigned>(std::countr_zero(ends));
      ends &= ends - 1;
      if (!end_field_at(at + bit))
        return false;
      if (skipping_)
        ends &= window.from_end_after(bit);
    }
    quote_ = skipping_ ? 0 : open;
    return true;
  }

  // A window with no marker and nothing held, where line ends are idle, line
  // by line: a line's fields from the first on have positions 1, 2, ... up
  // to the one its line end ends, which has position 0 and is idle, and
  // only the fields before the idle ones need a look. Nothing of one line's fields hangs on
  // another's, so there is no step for each field end as above. A pass over 128 MiB going from
  // field end to field end took 158 ms with 50 deletion pairs, 129 for tarvin 5 1 and 100 for
  // tarvin 2 1; line by line, 121, 107, 96.
  void edit_lines(const std::uint8_t* at, std::uint64_t commas, std::uint64_t line_ends) {
    // Kept in locals: the sink's byte stores could change any member.
    const Position last_edited = plan_.idle_from() - 1;
    Position position = counter_.value();
    const std::uint8_t* field = field_;
    unsigned from = 0;
    for (; line_ends != 0; line_ends &= line_ends - 1) {
      const auto end = static_cast<unsigned>(std::countr_zero(line_ends));
      edit_fields(at, commas & bits_between(from, end), last_edited, position, field);
      position = 0;
      from = end + 1;
      field = at + from;
    }
    if (from < FieldWindow::width)
      edit_fields(at, commas & bits_between(from, FieldWindow::width), last_edited, position,
                  field);
    counter_.reset();
    counter_.advance(position);
    field_ = field;
    skipping_ = rest_of_line_idle();
  }

  // The commas in `commas` end the fields of one line after the one at
  // `position`, which starts at `field`; both move on, up to the field at
  // `last_edited`, the last one that may be edited.
  void edit_fields(const std::uint8_t* at, std::uint64_t commas, Position last_edited,
                   Position& position, const std::uint8_t*& field) {
    for (; commas != 0 && position < last_edited; commas &= commas - 1) {
      const std::uint8_t* after = at + std::countr_zero(commas) + 1;
      ++position;
      if (!plan_.idle(position))
        end_field(field, after, position);
      field = after;
    }
  }

  // Any window, one comma, quote or line end at a time.
  bool edit_byte_by_byte(const std::uint8_t* at, const FieldWindow& window) {
    for (std::uint64_t bytes =
             window.commas | window.double_quotes | window.apostrophes | window.ends;
         bytes != 0; bytes &= bytes - 1) {
      const std::uint8_t* here = at + std::countr_zero(bytes);
      const std::uint8_t byte = *here;
      if (skipping_) {
        if (byte == comma || byte == double_quote || byte == apostrophe)
          continue;
      } else if (byte == double_quote || byte == apostrophe) {
        if (quote_ == 0)
          quote_ = byte;
        else if (quote_ == byte)
          quote_ = 0;
        continue;
      } else if (byte == comma && quote_ != 0) {
        continue;
      }
      if (!end_field_at(here))
        return false;
    }
    return true;
  }

  // The byte at `at` ends a field. Returns false when it is the end-of-file
  // marker, which ends the pass. Skipping, the field is idle and nothing is
  // held, so ending it writes nothing.
  bool end_field_at(const std::uint8_t* at) {
    const std::uint8_t byte = *at;
    end_field(field_, at + 1, counter_.update(byte));
    field_ = at + 1;
    if (byte == end_of_file_marker) {
      write_kept(field_);
      return false;
    }
    skipping_ = rest_of_line_idle();
    return true;
  }

  // The field from `field` to `after` has ended, at `position`.
  void end_field(const std::uint8_t* field, const std::uint8_t* after, Position position) {
    quote_ = 0;
    if (plan_.idle(position) && held_.empty())
      return; // kept as it is: it stays in the stretch
    write_kept(field);
    const bool kept = held_.end(result_, plan_.at(position));
    kept_ = kept ? field : after;
  }

  // The block ends inside a field: what of it the block holds waits with the
  // field buffer, or streams through it once the field's fate is known.
  void end_block(const std::uint8_t* end) {
    const std::uint8_t* field = field_;
    if (skipping_) {
      write_kept(end);
      return;
    }
    write_kept(field);
    const auto rest = static_cast<std::size_t>(end - field);
    // A field too long to hold whose fate does not hang on its terminator
    // (CR or LF give it position 0, anything else the next position) is
    // decided now and streamed instead of spilled.
    if (!held_.decided() && !held_.fits(rest)) {
      const EditStep at_line_end = plan_.at(0);
      const EditStep otherwise = plan_.at(counter_.value() + 1);
      if (at_line_end.inserts == otherwise.inserts && at_line_end.dropped == otherwise.dropped)
        held_.decide(result_, at_line_end);
    }
    held_.append(result_, field, rest);
  }

  // End of input ends the last field; after a final line end it is empty.
  void end_input() { held_.end(result_, plan_.at(counter_.update_at_end())); }

  void write_kept(const std::uint8_t* to) {
    result_.write_in_block(kept_, static_cast<std::size_t>(to - kept_), block_end_);
    kept_ = to;
  }

  ByteSink& result_;
  const EditPlan& plan_;
  FieldBuffer& held_;
  const bool line_ends_idle_;
  PositionCounter counter_;
  std::uint8_t quote_ = 0; // the byte that opened the quote; 0 while closed
  bool skipping_ = false;
  const std::uint8_t* kept_ = nullptr;
  const std::uint8_t* field_ = nullptr; // where the current field starts
  const std::uint8_t* block_end_ = nullptr;
};

} // namespace

void tarvin_pass(ByteSource& input, ByteSink& result, const EditPlan& plan, FieldBuffer& held,
                 bool last) {
  FieldEditor(result, plan, held).edit(input, last);
}

} // namespace linewright
