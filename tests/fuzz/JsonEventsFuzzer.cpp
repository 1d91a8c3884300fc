// The fast JSON reader against nlohmann's parser: any difference in the events handed on or in the
// verdict aborts.
#include "fuzz/DifferenceFuzzing.h"
#include "fuzz/JsonEventsDifference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tandrel::fuzz::abortOnDifference(data, size, tandrel::fuzz::jsonEventsDifference);
}
