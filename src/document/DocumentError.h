#pragma once
// Why reading or saving a document failed, with a message the user can read.
#include <stdexcept>
#include <string>

namespace tandrel {

struct DocumentError : std::runtime_error {
    enum class Code {
        unreadable,    // a file is missing or cannot be read
        damaged,       // the contents are not a scene (garbage, wrong types, repeated identifiers)
        userCancelled, // the user declined; not reported as a failure
        quitRequested, // the user chose to quit; the application terminates the normal way
        writeFailed,   // the save did not complete; what was on disk before is unchanged
    };

    DocumentError(Code code, const std::string& message) : std::runtime_error(message), code(code) {}

    Code code;
};

} // namespace tandrel
