// Tests only: makes one step of the next atomic file write fail with a chosen errno, so that the
// handling of a full disk or a failed move can be checked without one. Never armed by the product.
#pragma once

namespace klmr::platform::posix {

enum class FileStep { Write, Sync, Rename };

// The next writeFileAtomic fails at `step` with `err`; the fault is used up by that one write.
void failNextFileStep(FileStep step, int err);

}  // namespace klmr::platform::posix
