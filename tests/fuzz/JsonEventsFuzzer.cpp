// The fast JSON reader against nlohmann's parser: any difference in the events handed on or in the
// verdict aborts.
#include "fuzz/InputProcessorTime.h"
#include "fuzz/JsonEventsDifference.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tandrel::fuzz::InputProcessorTime limit;
    const std::string difference =
        tandrel::fuzz::jsonEventsDifference(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!difference.empty()) {
        std::fprintf(stderr, "%s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
