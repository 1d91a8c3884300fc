/*
 * Builds the process-wide pool on first use, sized payloadsBeingDecodedBytes.
 */
#include "gateway/wire/PayloadBudget.h"

namespace tandrel {

DecodingPool& payloadDecodingPool() {
    static DecodingPool pool(payloadsBeingDecodedBytes);
    return pool;
}

} // namespace tandrel
