// The HTTP engine's reading of request heads over loopback, against a strict reference reader.

#include "fuzz/HTTPHeadsFuzzInput.h"
#include "fuzz/InputProcessorTime.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // libFuzzer ends the process without returning: the server lives as long as it.
    static const auto server = tandrel::fuzz::headsServer().release();
    static const auto port = server->listen("127.0.0.1", 0);
    const tandrel::fuzz::InputProcessorTime limit;
    if (!tandrel::fuzz::runHTTPHeadsInput({data, size}, port))
        std::abort();
    return 0;
}
