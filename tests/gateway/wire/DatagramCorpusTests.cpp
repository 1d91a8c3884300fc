// The kept datagram corpus: seeds written by other encoders (Python's JSON, binary property list,
// raw DEFLATE and xz) decode to the expected messages, and every kept input, crashes included,
// replays without fault.
#include "fuzz/DatagramFuzzInput.h"
#include "model/foundation/SystemLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tandrel {
namespace {

// The directory comes from the TANDREL_TEST_DATA definition supplied at build time.
const std::filesystem::path corpus = std::filesystem::path(TANDREL_TEST_DATA) / "corpus" / "fuzz_datagram";

// A file that cannot be opened reads as empty bytes instead of throwing.
Bytes read(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(file), {}};
}

// Yields no message when the datagram fails to parse, which the truncated seed relies on.
std::optional<GTandrelMessage> seed(const char* name) {
    return parseDatagram(read(corpus / name));
}

TEST(DatagramCorpusTest, SeedsFromOtherEncodersDecode) {
    // Logging from the parser is silenced for the test, and the previous sink is put back at the
    // end.
    auto previous = setLogSink([](std::string_view) {});
    for (const char* name : {"ann-json", "ann-plist"}) {
        auto message = seed(name);
        ASSERT_TRUE(message) << name;
        const GNodeInfo& node = std::get<GTandrelMessage::Ann>(message->payload).node;
        EXPECT_EQ(node.name, "Studio");
        EXPECT_EQ(node.http, 44188);
        EXPECT_EQ(node.screens.at("A1").name, "Left");
    }
    auto scan = seed("scan-empty");
    ASSERT_TRUE(scan);
    EXPECT_FALSE(std::get<GTandrelMessage::Scan>(scan->payload).info);

    auto sub = seed("sub-plist");
    ASSERT_TRUE(sub);
    const auto& info = *std::get<GTandrelMessage::Sub>(sub->payload).info;
    EXPECT_EQ(info.mediaTime, 12.5);
    EXPECT_EQ(info.defaults->timeout, 30);

    auto update = seed("state-update-zlib");
    ASSERT_TRUE(update);
    const GScreenState& state = std::get<GTandrelMessage::StateUpdate>(update->payload).states.at("A1");
    EXPECT_EQ(state.slideNumber, 2);
    EXPECT_EQ(state.layers->at("L1").seek, 1.5);
    EXPECT_EQ(state.run, (std::set<std::string>{"/continueLoading"}));

    auto set = seed("set-state-lzma");
    ASSERT_TRUE(set);
    const auto& groups = std::get<GTandrelMessage::SetState>(set->payload).states;
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].ids.at("N7x"), (std::set<std::string>{"A1", "A2"}));

    // A datagram cut short must be rejected as a whole, not partly decoded.
    EXPECT_FALSE(seed("state-update-truncated"));
    setLogSink(previous);
}

// Every file in the corpus, crash reproducers included, must be handled and report success.
TEST(DatagramCorpusTest, EveryKeptInputRunsWithoutFault) {
    auto previous = setLogSink([](std::string_view) {});
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        EXPECT_TRUE(fuzz::runDatagramInput(read(entry.path()))) << entry.path().filename();
        ++inputs;
    }
    // Guards against an empty corpus directory letting the loop pass without checking anything.
    EXPECT_GT(inputs, 0);
    setLogSink(previous);
}

} // namespace
} // namespace tandrel
