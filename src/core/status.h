// The online count as the page shows it: one failed poll keeps the last count and retries soon; a
// second failure in a row switches to "maintenance".
#pragma once

#include <cstdint>

#include "core/transport.h"

namespace klmr {

class StatusTracker {
 public:
  // A count of 0 or more is a success; a negative one a failed fetch.
  void Observe(std::int64_t count);
  // The wait before the next poll: 5 s while exactly one failure is pending, else 30 s.
  Duration Next() const;

  std::int64_t shown() const { return shown_; }
  bool known() const { return known_; }

 private:
  std::int64_t shown_ = -1;
  bool known_ = false;
  int failures_ = 0;
};

}  // namespace klmr
