// The gateway's datagram parser and HTTP route on arbitrary bytes.

#include "fuzz/DatagramFuzzInput.h"
#include "fuzz/InputProcessorTime.h"
#include "model/foundation/SystemLog.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Payloads that fail to decode are logged; the fuzzer would spend its time writing them.
    tandrel::setLogSink([](std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tandrel::fuzz::InputProcessorTime limit;
    if (!tandrel::fuzz::runDatagramInput({data, size}))
        std::abort();
    return 0;
}
