// The HTTP engine's reading of request heads over loopback, against a strict reference reader.

#include "fuzz/HTTPHeadsFuzzInput.h"
#include "fuzz/InputProcessorTime.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tandrel::fuzz::InputProcessorTime limit;
    if (!tandrel::fuzz::runHTTPHeadsInput({data, size}))
        std::abort();
    return 0;
}
