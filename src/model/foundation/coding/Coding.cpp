/*
 * Builds the type-mismatch CodingError message from the expected form and the JSON type name
 * found.
 */
#include "model/foundation/coding/Coding.h"

namespace tandrel {

void throwTypeMismatch(std::string_view expected, const Json& found) {
    throw CodingError("Expected " + std::string(expected) + " but found " + std::string(found.type_name()) +
                      ".");
}

} // namespace tandrel
