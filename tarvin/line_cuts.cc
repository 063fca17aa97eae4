/*
 * Walks the plan's steps up to where it goes idle, making a cut wherever commas are inserted or
 * dropping starts or stops, then measures the runs of single insertions.
 */
#include "tarvin/line_cuts.h"

namespace linewright {

LineCuts::LineCuts(const EditPlan& plan) {
  bool dropped = false;
  Position position = 1;
  for (; position < plan.idle_from();) {
    const EditStep step = plan.at(position);
    if (step.inserts != 0 || step.dropped != dropped) {
      const bool resumes = step.inserts == 0 && !step.dropped;
      cuts_[size_++] = {resumes ? position - 1 : position, step.inserts, step.dropped, resumes};
    }
    dropped = step.dropped;
    position = step.end;
  }
  // Dropping fields 3 and 4, with all idle from 5, ends with a resume at comma 4.
  if (dropped)
    cuts_[size_++] = {position - 1, 0, false, true};
  // Backwards, because each run extends the next cut's: single insertions at commas 2, 3 and 4 get
  // 3, 2 and 1.
  for (std::size_t i = size_; i-- != 0;) {
    const Cut& cut = cuts_[i];
    if (cut.inserts != 1 || cut.drops || cut.resumes)
      continue;
    const bool next_follows = i + 1 < size_ && cuts_[i + 1].comma == cut.comma + 1;
    single_runs_[i] = static_cast<std::uint8_t>(1 + (next_follows ? single_runs_[i + 1] : 0));
  }
}

} // namespace linewright
