#ifndef LINEWRIGHT_TARVIN_LINE_PASS_H
#define LINEWRIGHT_TARVIN_LINE_PASS_H

#include <cstdint>

#include "frame/io/byte_sink.h"
#include "frame/text/edit_plan.h"
#include "tarvin/line_cuts.h"
#include "tarvin/pass_state.h"

namespace linewright {

/// tarvin's pass a line at a time, where line ends are idle and no field is
/// held: only a line's cuts matter (line_cuts.h), each made at the comma
/// that its place in the line names, and after its last cut nothing does
/// up to the line's end. It takes over from the field pass (field_pass.h)
/// and leaves the pass's state as that pass would.
class LinePass {
public:
  LinePass(PassState& state, ByteSink& result, const EditPlan& plan);

  /// Edits from `at` on, up to the block's end `end` or the end-of-file
  /// marker, which it leaves to the field pass. Returns where it stopped.
  const std::uint8_t* edit(const std::uint8_t* at, const std::uint8_t* end);

private:
  PassState& state_;
  ByteSink& result_;
  const LineCuts cuts_;
  const bool lean_; // edit_lean_lines() takes the simple lines
};

} // namespace linewright

#endif
