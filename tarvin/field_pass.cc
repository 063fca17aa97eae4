#include "tarvin/field_pass.h"

namespace linewright {

FieldPass::FieldPass(ByteSink& result, const EditPlan& plan, FieldBuffer& held)
    : result_(result), plan_(plan), held_(held), line_ends_idle_(plan.idle(0)) {
  state_.skipping = rest_of_line_idle();
}

void FieldPass::end_block(const std::uint8_t* end) {
  const std::uint8_t* field = state_.field;
  if (state_.skipping) {
    write_kept(end);
    return;
  }
  write_kept(field);
  const auto rest = static_cast<std::size_t>(end - field);
  // A field whose fate does not hang on its terminator (CR or LF give it
  // position 0, anything else the next position) is decided at the first
  // block end it crosses and streams through: it is never spilled, however
  // long, wherever the blocks end. (A block that ends with its last field
  // has no field to decide.)
  if (!held_.decided() && (rest != 0 || !held_.empty())) {
    const EditStep at_line_end = plan_.at(0);
    const EditStep otherwise = plan_.at(state_.counter.value() + 1);
    if (at_line_end.inserts == otherwise.inserts && at_line_end.dropped == otherwise.dropped)
      held_.decide(result_, at_line_end);
  }
  held_.append(result_, field, rest);
}

void FieldPass::end_input() { held_.end(result_, plan_.at(state_.counter.update_at_end())); }

} // namespace linewright
