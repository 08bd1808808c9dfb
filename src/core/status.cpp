#include "core/status.h"

namespace klmr {

void StatusTracker::Observe(std::int64_t count) {
  if (count >= 0) {
    shown_ = count;
    known_ = true;
    failures_ = 0;
    return;
  }
  ++failures_;
  if (failures_ >= 2) {
    shown_ = -1;
    known_ = true;
  }
}

Duration StatusTracker::Next() const { return failures_ == 1 ? Duration(5000) : Duration(30000); }

}  // namespace klmr
