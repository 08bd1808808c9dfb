// One launcher per user. Windows: the named mutex "Local\KalmirovaLauncher" and the launcher window
// found by class and title. Linux: a lock file in the runtime folder, with the running launcher's
// page address in a private file beside it.
#pragma once

#include <cstdint>
#include <string>

namespace klmr::platform {

using InstanceHandle = std::uintptr_t;  // 0: none

struct InstanceAcquire {
  InstanceHandle handle = 0;
  bool acquired = false;
};

// Creates or opens the instance lock. Not acquired only when another launcher holds it; any other
// failure counts as acquired (with no handle), so a broken lock never keeps the launcher from starting.
InstanceAcquire acquireInstance();
void closeInstance(InstanceHandle handle);

// Brings the running launcher's window to the front (Linux, and Windows in browser mode: opens its
// page again through its forwarding page).
void focusExisting();

// Remembers the page address so that a second start can bring this launcher forward (Linux only;
// Windows finds the window itself).
void announceInstance(const std::string& pageURL);

}  // namespace klmr::platform
