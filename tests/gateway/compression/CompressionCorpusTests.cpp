// The kept fuzz corpus (seeds and every input that once crashed) replays cleanly in the normal build.

#include "fuzz/CompressionFuzzInput.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace tandrel {
namespace {

TEST(CompressionCorpus, EveryKeptInputRunsWithoutFault) {
    const std::filesystem::path corpus =
        std::filesystem::path(TANDREL_TEST_DATA) / "corpus" / "fuzz_compression";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        EXPECT_TRUE(fuzz::runCompressionInput(bytes)) << entry.path().filename();
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

} // namespace
} // namespace tandrel
