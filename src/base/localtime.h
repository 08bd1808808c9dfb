// The calendar parts of a moment in the machine's own time zone, for what people read (log lines,
// file names).
#pragma once

#include <ctime>

namespace klmr {

std::tm localParts(std::time_t t);

}  // namespace klmr
