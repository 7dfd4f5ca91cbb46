#pragma once

#include <optional>
#include <string>

namespace xbase::codec {

// The number right-aligned in `length` characters with `decimals` decimals and '.' as
// the point; decimal halves are rounded away from zero (1.005 gives 1.01 although it is
// stored as 1.00499...), and a value that rounds to zero has no sign. Nothing when it
// needs more room. Number fields and STR() both write numbers this way, so keys and
// stored values agree.
std::optional<std::string> fixedPointText(double value, int length, int decimals);

} // namespace xbase::codec
