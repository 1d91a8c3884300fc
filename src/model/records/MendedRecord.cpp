/*
 * Writes the one log line each mend helper emits, naming the field and what replaced it.
 */
#include "model/records/MendedRecord.h"

#include "model/foundation/SystemLog.h"

namespace tandrel {

void logNonFiniteNumber(std::string_view field, std::string_view replacement) {
    systemLog(std::string(field) + ": the number is not finite; " + std::string(replacement) +
              " stands for it.");
}

} // namespace tandrel
