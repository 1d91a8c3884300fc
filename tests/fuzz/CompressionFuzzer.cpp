// Decompressors on arbitrary bytes, and compress-decompress round trips of arbitrary payloads.

#include "fuzz/CompressionFuzzInput.h"
#include "fuzz/InputProcessorTime.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tandrel::fuzz::InputProcessorTime limit;
    if (!tandrel::fuzz::runCompressionInput({data, size}))
        std::abort();
    return 0;
}
