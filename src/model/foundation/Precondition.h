#pragma once

// Programming errors (unbalanced suspension ends, counter overflow, a missing main queue) stop the
// program in every build, not only when assertions are compiled in: carrying on would corrupt the
// model silently. Outside input must never reach one of these checks.

namespace tandrel {

[[noreturn]] void preconditionFailure(const char* message, const char* file, int line);

} // namespace tandrel

#define TANDREL_PRECONDITION(condition, message)                                                             \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::tandrel::preconditionFailure(message, __FILE__, __LINE__);                                     \
    } while (false)
