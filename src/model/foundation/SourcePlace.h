#pragma once
// The file and line a call comes from, taken as a default argument. Our own rather than
// std::source_location, which clang 14 (the fuzzing build) cannot compile with this standard library.

namespace tandrel {

struct SourcePlace {
    const char* file = "";
    unsigned line = 0;

    static constexpr SourcePlace current(const char* file = __builtin_FILE(),
                                         unsigned line = __builtin_LINE()) {
        return {file, line};
    }
};

} // namespace tandrel
