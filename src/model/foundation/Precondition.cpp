/*
 * Reports a failed precondition and its place on standard error, and flushes it before abort so
 * the line reaches the output.
 */
#include "model/foundation/Precondition.h"

#include <cstdio>
#include <cstdlib>

namespace tandrel {

void preconditionFailure(const char* message, const char* file, int line) {
    std::fprintf(stderr, "Precondition failed: %s (%s:%d)\n", message, file, line);
    std::fflush(stderr);
    std::abort();
}

} // namespace tandrel
