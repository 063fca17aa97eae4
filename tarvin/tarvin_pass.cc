#include "tarvin/tarvin_pass.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tarvin/field_pass.h"
#include "tarvin/field_window.h"
#include "tarvin/line_pass.h"

namespace linewright {

namespace {

// The pass over one input: in each block the field pass and the line pass
// take turns, the line pass wherever line ends are idle and no field is
// held, the field pass for a window wherever either is not, and at the
// end-of-file marker.
class FieldEditor {
public:
  FieldEditor(ByteSink& result, const EditPlan& plan, FieldBuffer& held)
      : fields_(result, plan, held), lines_(fields_.state(), result, plan), held_(held),
        line_ends_idle_(plan.idle(0)) {}

  void edit(ByteSource& input) {
    for (std::span<const std::uint8_t> block; !(block = input.next_block()).empty();)
      if (!edit_block(block.data(), block.data() + block.size()))
        return;
    // A stretch of whole lines that more lines follow has no end of input.
    if (input.input_ended())
      fields_.end_input();
  }

private:
  // Returns false when the end-of-file marker ended the pass.
  bool edit_block(const std::uint8_t* begin, const std::uint8_t* end) {
    fields_.start_block(begin, end);
    for (const std::uint8_t* window = begin; window != end;) {
      if (line_ends_idle_ && held_.empty()) {
        window = lines_.edit(window, end);
        if (window == end)
          break;
      }
      const auto n = std::min(FieldWindow::width, static_cast<std::size_t>(end - window));
      if (!fields_.edit_window(window, n))
        return false;
      window += n;
    }
    fields_.end_block(end);
    return true;
  }

  FieldPass fields_;
  LinePass lines_;
  const FieldBuffer& held_;
  const bool line_ends_idle_;
};

} // namespace

void tarvin_pass(ByteSource& input, ByteSink& result, const EditPlan& plan, FieldBuffer& held) {
  FieldEditor(result, plan, held).edit(input);
}

} // namespace linewright
