// Scene records and gamma tool's files read from arbitrary bytes.

#include "fuzz/InputProcessorTime.h"
#include "fuzz/ScenePlistFuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tandrel::fuzz::InputProcessorTime limit;
    if (!tandrel::fuzz::runScenePlistInput({data, size}))
        std::abort();
    return 0;
}
