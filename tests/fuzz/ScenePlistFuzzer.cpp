// Scene records and gamma tool's files read from arbitrary bytes.

#include "fuzz/ScenePlistFuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!tandrel::fuzz::runScenePlistInput({data, size}))
        std::abort();
    return 0;
}
