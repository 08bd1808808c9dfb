// Tests only: makes a step of the next atomic file writes, reads or moves fail with a chosen errno, so
// that the handling of a full disk, a locked file or a refused move can be checked without one. Never
// armed by the product.
#pragma once

namespace klmr::platform::posix {

// Write, Sync and Rename are the steps of writeFileAtomic; Read is readFile, Move is renameFile.
enum class FileStep { Write, Sync, Rename, Read, Move };

// The next `times` calls that reach `step` fail with `err` (a negative `times`: every call until
// clearFileFaults). Arming a step replaces the fault armed before.
void failNextFileStep(FileStep step, int err, int times = 1);
void clearFileFaults();

}  // namespace klmr::platform::posix
