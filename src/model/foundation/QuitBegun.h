#pragma once
// Whether the program's quit has begun. From then on nothing more is drawn: a paint would only hold
// the end up (a software GL driver compiles a shader for seconds), and nobody looks at it any more.
// Marked where a quit is decided (a terminating signal, the user's quit) and read by every view
// before its GL work. Lock-free and async-signal-safe: a signal handler on any thread marks it.
namespace tandrel::quitBegun {

void mark() noexcept;
bool has() noexcept;
// A process that carries on after a quit it marked (tests) clears it again.
void clear() noexcept;

} // namespace tandrel::quitBegun
