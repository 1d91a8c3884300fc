#pragma once
// The non-finite reals that records refuse or mend, for the tests that feed them.
#include <limits>

namespace tandrel::testing {

inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double inf = std::numeric_limits<double>::infinity();

} // namespace tandrel::testing
