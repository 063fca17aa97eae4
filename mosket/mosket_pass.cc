#include "mosket_pass.h"

#include <algorithm>

#include "byte_scanner.h"
#include "position_counter.h"

namespace linewright {

namespace {

constexpr std::uint8_t blank = ' ';

// Edits the bytes from `begin` to `end`, none of which ends a line, in runs
// that the plan treats alike.
void edit_run(const std::uint8_t* begin, const std::uint8_t* end, PositionCounter& counter,
              const EditPlan& plan, ByteSink& result) {
  Position position = counter.value() + 1;
  counter.advance(static_cast<Position>(end - begin));
  while (begin != end) {
    if (position >= plan.settled_from()) {
      result.write(begin, static_cast<std::size_t>(end - begin));
      return;
    }
    const EditStep step = plan.at(position);
    const auto n = static_cast<std::size_t>(
        std::min<Position>(step.end - position, static_cast<Position>(end - begin)));
    result.fill(blank, step.inserts);
    if (!step.dropped)
      result.write(begin, n);
    begin += n;
    position += static_cast<Position>(n);
  }
}

} // namespace

void mosket_pass(ByteSource& input, ByteSink& result, const EditPlan& plan) {
  PositionCounter counter;
  const EditStep line_end = plan.at(0);
  ByteScanner<carriage_return, line_feed, end_of_file_marker> scanner;
  for (std::span<const std::uint8_t> block; !(block = input.next_block()).empty();) {
    scanner.reset(block.data(), block.data() + block.size());
    const std::uint8_t* run = block.data();
    for (const std::uint8_t* at = scanner.next();; at = scanner.next()) {
      edit_run(run, at, counter, plan, result);
      if (at == scanner.end())
        break;
      if (*at == end_of_file_marker) {
        result.fill(blank, plan.at(counter.update(*at)).inserts);
        return;
      }
      counter.update(*at);
      result.fill(blank, line_end.inserts);
      if (!line_end.dropped)
        result.put(*at);
      run = at + 1;
    }
  }
  result.fill(blank, plan.at(counter.update_at_end()).inserts);
}

} // namespace linewright
