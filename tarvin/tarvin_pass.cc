#include "tarvin/tarvin_pass.h"

#include "frame/byte_scanner.h"
#include "frame/position_counter.h"

namespace linewright {

namespace {

constexpr std::uint8_t comma = ',';
constexpr std::uint8_t double_quote = '"';
constexpr std::uint8_t apostrophe = '\'';

// The pass over one input. Fields that are kept as they are stay in one
// stretch of the block, written together when a field that changes, or the
// block's end, breaks it: `kept_` is where that stretch starts.
class FieldEditor {
public:
  FieldEditor(ByteSink& result, const EditPlan& plan, FieldBuffer& held)
      : result_(result), plan_(plan), held_(held), line_ends_idle_(plan.idle(0)) {
    skipping_ = rest_of_line_idle();
  }

  void edit(ByteSource& input) {
    for (std::span<const std::uint8_t> block; !(block = input.next_block()).empty();)
      if (!edit_block(block.data(), block.data() + block.size()))
        return;
    end_input();
  }

private:
  using Scanner =
      ByteScanner<comma, double_quote, apostrophe, carriage_return, line_feed, end_of_file_marker>;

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
    const std::uint8_t* field = begin; // where the current field starts
    const std::uint8_t* from = begin;  // where to go on looking
    while (from != end) {
      if (skipping_) {
        const std::uint8_t* line_end = skip_to_line_end(from, end);
        if (line_end == end)
          break;
        field = line_end + 1;
        if (*line_end == end_of_file_marker) {
          write_kept(field);
          return false;
        }
        from = field;
        continue;
      }
      scanner_.reset(from, end);
      from = end;
      for (const std::uint8_t* at = scanner_.next(); at != end; at = scanner_.next()) {
        const std::uint8_t byte = *at;
        if (byte == double_quote || byte == apostrophe) {
          if (quote_ == 0)
            quote_ = byte;
          else if (quote_ == byte)
            quote_ = 0;
          continue;
        }
        if (byte == comma && quote_ != 0)
          continue;
        end_field(field, at + 1, counter_.update(byte));
        field = at + 1;
        if (byte == end_of_file_marker) {
          write_kept(field);
          return false;
        }
        if (rest_of_line_idle()) {
          skipping_ = true;
          from = field;
          break;
        }
      }
    }
    end_block(field, end);
    return true;
  }

  // Finds the next line end or marker from `from` on; the fields up to it,
  // all idle, stay in the kept stretch. Returns `end` when the block has none.
  const std::uint8_t* skip_to_line_end(const std::uint8_t* from, const std::uint8_t* end) {
    const std::uint8_t* line_end =
        ByteScanner<carriage_return, line_feed, end_of_file_marker>(from, end).next();
    if (line_end != end && *line_end != end_of_file_marker) {
      counter_.update(*line_end);
      quote_ = 0;
      skipping_ = rest_of_line_idle();
    }
    return line_end;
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
  void end_block(const std::uint8_t* field, const std::uint8_t* end) {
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
    result_.write(kept_, static_cast<std::size_t>(to - kept_));
    kept_ = to;
  }

  ByteSink& result_;
  const EditPlan& plan_;
  FieldBuffer& held_;
  const bool line_ends_idle_;
  PositionCounter counter_;
  Scanner scanner_;
  std::uint8_t quote_ = 0; // the byte that opened the quote; 0 while closed
  bool skipping_ = false;
  const std::uint8_t* kept_ = nullptr;
};

} // namespace

void tarvin_pass(ByteSource& input, ByteSink& result, const EditPlan& plan, FieldBuffer& held) {
  FieldEditor(result, plan, held).edit(input);
}

} // namespace linewright
