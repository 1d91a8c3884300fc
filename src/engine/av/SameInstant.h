#pragma once
// Media times closer than this are one instant: container time bases do not land exactly on decimal
// seconds, and an end summed from a picture's time and length, or reached through the host clock,
// differs from another in its last digits.

namespace tandrel::av {

inline constexpr double sameInstant = 1e-6;

} // namespace tandrel::av
