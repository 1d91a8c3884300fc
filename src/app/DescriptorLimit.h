#pragma once
// How many files and sockets the process may hold. A desktop session starts programs with a soft
// limit of 1,024 descriptors, far below what the media server's connections need (each transfer
// holds its socket and its file): past it, requests found no descriptor to open their file with.
// The hard limit is the system's real bound, and any process may raise its soft limit up to it.

namespace tandrel {

inline constexpr long mostDescriptors = 65'536;

// Raises the soft limit on open descriptors toward the hard one, to `mostDescriptors` at most; a
// higher soft limit stays. Call once at launch.
void raiseDescriptorLimit();

} // namespace tandrel
