#include "tarvin_pass.h"

#include "byte_scanner.h"
#include "position_counter.h"

namespace linewright {

namespace {

constexpr std::uint8_t comma = ',';
constexpr std::uint8_t double_quote = '"';
constexpr std::uint8_t apostrophe = '\'';

} // namespace

void tarvin_pass(ByteSource &input, ByteSink &result, const EditPlan &plan, FieldBuffer &held) {
  PositionCounter counter;
  std::uint8_t quote = 0; // the byte that opened the quote; 0 while closed
  ByteScanner<comma, double_quote, apostrophe, carriage_return, line_feed, end_of_file_marker>
      scanner;
  for (std::span<const std::uint8_t> block; !(block = input.next_block()).empty();) {
    scanner.reset(block.data(), block.data() + block.size());
    // Fields that are kept as they are stay in one run and are written
    // together; `run` is where the unwritten kept bytes start, `field` where
    // the current field starts.
    const std::uint8_t *run = block.data();
    const std::uint8_t *field = run;
    for (const std::uint8_t *at = scanner.next(); at != scanner.end(); at = scanner.next()) {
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
      const std::uint8_t *after = at + 1;
      if (!plan.quiet(position) || !held.empty()) {
        result.write(run, static_cast<std::size_t>(field - run));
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
      field = after;
      if (byte == end_of_file_marker) {
        result.write(run, static_cast<std::size_t>(field - run));
        return;
      }
    }
    result.write(run, static_cast<std::size_t>(field - run));
    held.append(field, static_cast<std::size_t>(scanner.end() - field));
  }
  // End of input ends the last field; after a final line end it is empty.
  const EditStep step = plan.at(counter.update_at_end());
  result.fill(comma, step.inserts);
  if (!step.dropped)
    held.write_to(result);
  held.clear();
}

} // namespace linewright
