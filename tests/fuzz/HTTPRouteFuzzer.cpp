// The HTTP engine's route matching, percent-decoding and Range reading on arbitrary bytes.

#include "fuzz/HTTPRouteFuzzInput.h"
#include "fuzz/InputProcessorTime.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tandrel::fuzz::InputProcessorTime limit;
    if (!tandrel::fuzz::runHTTPRouteInput({data, size}))
        std::abort();
    return 0;
}
