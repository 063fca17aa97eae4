#include "tarvin/tarvin_pass.h"

#include "frame/byte_scanner.h"
#include "frame/position_counter.h"

namespace linewright {

namespace {

constexpr std::uint8_t comma = ',';
constexpr std::uint8_t double_quote = '"';
constexpr std::uint8_t apostrophe = '\'';

} // namespace

void tarvin_pass(ByteSource& input, ByteSink& result, const EditPlan& plan, FieldBuffer& held) {
  PositionCounter counter;
  std::uint8_t quote = 0; // the byte that opened the quote; 0 while closed
  ByteScanner<comma, double_quote, apostrophe, carriage_return, line_feed, end_of_file_marker>
      scanner;
  // Once the fields still to come in a line are all past the last column
  // the edit list touches, and line ends are left alone too, nothing
  // matters up to the next line end: not commas, not quotes. The pass then
  // skips to it, across blocks if need be.
  const bool line_ends_quiet = plan.quiet(0);
  auto rest_of_line_quiet = [&] {
    return line_ends_quiet && counter.value() + 1 >= plan.settled_from();
  };
  bool skipping = rest_of_line_quiet();
  // A field too long to hold whose fate does not hang on its terminator
  // (CR or LF give it position 0, anything else the next position) is
  // decided early and streamed instead of spilled.
  bool decided = false;
  bool decided_dropped = false;
  auto fate_known = [&] {
    const EditStep at_line_end = plan.at(0);
    const EditStep otherwise = plan.at(counter.value() + 1);
    return at_line_end.inserts == otherwise.inserts && at_line_end.dropped == otherwise.dropped;
  };
  for (std::span<const std::uint8_t> block; !(block = input.next_block()).empty();) {
    const std::uint8_t* const end = block.data() + block.size();
    // Fields that are kept as they are stay in one run and are written
    // together; `run` is where the unwritten kept bytes start, `field` where
    // the current field starts.
    const std::uint8_t* run = block.data();
    const std::uint8_t* field = run;
    const std::uint8_t* from = run;
    for (;;) {
      if (skipping) {
        const std::uint8_t* line_end =
            ByteScanner<carriage_return, line_feed, end_of_file_marker>(from, end).next();
        if (line_end == end)
          break;
        // The field ended here, like all before it since the skip began, is
        // kept as it is: it stays in the run.
        field = line_end + 1;
        if (*line_end == end_of_file_marker) {
          result.write(run, static_cast<std::size_t>(field - run));
          return;
        }
        counter.update(*line_end);
        quote = 0;
        skipping = rest_of_line_quiet();
        from = field;
        continue;
      }
      scanner.reset(from, end);
      const std::uint8_t* at = scanner.next();
      for (; at != end; at = scanner.next()) {
        const std::uint8_t byte = *at;
        if (byte == double_quote || byte == apostrophe) {
          if (quote == 0)
            quote = byte;
          else if (quote == byte)
            quote = 0;
          continue;
        }
        if (byte == comma && quote != 0)
          continue;
        const Position position = counter.update(byte);
        quote = 0;
        const std::uint8_t* after = at + 1;
        if (!plan.quiet(position) || !held.empty() || decided) {
          result.write(run, static_cast<std::size_t>(field - run));
          if (decided) {
            // Its insertions are out, and so is its start unless dropped.
            run = decided_dropped ? after : field;
            decided = false;
          } else {
            const EditStep step = plan.at(position);
            result.fill(comma, step.inserts);
            if (step.dropped) {
              run = after;
            } else {
              held.write_to(result);
              run = field;
            }
            held.clear();
          }
        }
        field = after;
        if (byte == end_of_file_marker) {
          result.write(run, static_cast<std::size_t>(field - run));
          return;
        }
        if (rest_of_line_quiet()) {
          skipping = true;
          from = after;
          break;
        }
      }
      if (at == end)
        break;
    }
    if (skipping) {
      // The bytes up to the block's end all stay as they are.
      result.write(run, static_cast<std::size_t>(end - run));
      continue;
    }
    result.write(run, static_cast<std::size_t>(field - run));
    const auto rest = static_cast<std::size_t>(end - field);
    if (decided) {
      if (!decided_dropped)
        result.write(field, rest);
    } else if (!held.fits(rest) && fate_known()) {
      const EditStep step = plan.at(0);
      result.fill(comma, step.inserts);
      if (!step.dropped) {
        held.write_to(result);
        result.write(field, rest);
      }
      held.clear();
      decided = true;
      decided_dropped = step.dropped;
    } else {
      held.append(field, rest);
    }
  }
  // End of input ends the last field; after a final line end it is empty.
  if (decided)
    return;
  const EditStep step = plan.at(counter.update_at_end());
  result.fill(comma, step.inserts);
  if (!step.dropped)
    held.write_to(result);
  held.clear();
}

} // namespace linewright
