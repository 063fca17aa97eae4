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
  if (dropped)
    cuts_[size_++] = {position - 1, 0, false, true};
}

} // namespace linewright
