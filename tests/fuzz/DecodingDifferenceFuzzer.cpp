// Records read from JSON text as it is parsed against the same records read from its tree: any
// difference in result, failure message, charges or the messages made of the text aborts.
#include "fuzz/DecodingDifferenceInput.h"
#include "fuzz/DifferenceFuzzing.h"
#include "model/foundation/SystemLog.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Payloads that fail to decode are logged; the fuzzer would spend its time writing them.
    tandrel::setLogSink([](std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tandrel::fuzz::abortOnDifference(data, size, tandrel::fuzz::decodingDifference);
}
