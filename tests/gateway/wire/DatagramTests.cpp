// Datagram framing: magic, marker, command word, one space, payload. Malformed frames drop
// silently; payloads that do not decode drop with a log entry, or become a scan or subscription
// without payload.
#include "GatewaySamples.h"
#include "gateway/compression/Compression.h"
#include "gateway/wire/Datagram.h"
#include "gateway/wire/PayloadBudget.h"
#include "model/foundation/SystemLog.h"
#include "support/ExpandingPlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandrel {
namespace {

Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Collects what is logged while it lives.
class LogCapture {
public:
    LogCapture() : previous_(setLogSink([this](std::string_view line) { lines.emplace_back(line); })) {}
    ~LogCapture() { setLogSink(previous_); }
    std::vector<std::string> lines;

private:
    LogSink previous_;
};

TEST(DatagramTest, MalformedFramesAreDroppedWithoutALogEntry) {
    const char* frames[] = {
        "Gtandre",           // shorter than the magic
        "Gtandrel",          // no marker
        "gtandrel scan ",    // wrong magic (case)
        "Gtandrel!scan ",    // no such marker
        "Gtandrel scan",     // no space after the command
        "Gtandrel  {}",      // empty command word
        "Gtandrel Scan ",    // commands are case-sensitive
        "Gtandrel hello {}", // unknown command
    };
    LogCapture log;
    for (const char* frame : frames)
        EXPECT_FALSE(parseDatagram(bytes(frame))) << frame;
    EXPECT_TRUE(log.lines.empty());
}

TEST(DatagramTest, ScanOrSubWithoutUsablePayloadStillCounts) {
    LogCapture log;
    for (const char* frame : {"Gtandrel scan ", "Gtandrel scan not json", "Gtandrel$scan garbage"}) {
        auto message = parseDatagram(bytes(frame));
        ASSERT_TRUE(message) << frame;
        auto* scan = std::get_if<GTandrelMessage::Scan>(&message->payload);
        ASSERT_TRUE(scan);
        EXPECT_FALSE(scan->info);
    }
    auto sub = parseDatagram(bytes("Gtandrel/sub 00garbage"));
    ASSERT_TRUE(sub);
    EXPECT_FALSE(std::get<GTandrelMessage::Sub>(sub->payload).info);
    EXPECT_TRUE(log.lines.empty());
}

TEST(DatagramTest, PayloadRunsToTheEndAndKeepsItsSpaces) {
    auto message =
        parseDatagram(bytes(R"(Gtandrel ann {"name": "Studio A B", "guid": "N 1", "screens": {}})"));
    ASSERT_TRUE(message);
    const auto& node = std::get<GTandrelMessage::Ann>(message->payload).node;
    EXPECT_EQ(node.name, "Studio A B");
    EXPECT_EQ(node.guid, "N 1");
}

TEST(DatagramTest, PayloadThatFailsDropsTheRequiredCommandsWithALogEntry) {
    for (std::string command : {"ann", "state-update", "set-state"}) {
        LogCapture log;
        EXPECT_FALSE(parseDatagram(bytes("Gtandrel " + command + " {\"truncated\":")));
        ASSERT_EQ(log.lines.size(), 1u) << command;
        EXPECT_NE(log.lines[0].find("*** ERROR .gtandrelReceive: Error processing " + command + ": "),
                  std::string::npos)
            << log.lines[0];
    }
    LogCapture log;
    EXPECT_FALSE(parseDatagram(bytes("Gtandrel:state-update not deflate")));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("decompress"), std::string::npos);
}

TEST(DatagramTest, EveryCommandRoundTripsThroughItsDatagram) {
    const GNodeInfo node{.name = "Studio", .guid = "N1", .appSKU = "QLP-PLAY", .http = 44188};
    const GSubInfo sub{.mediaTime = 12.5, .mediaBase = "http:///media/"};
    const GScanInfo scan{"http://controller:48184/"};
    const ScreenStates states = samples::stateUpdate(2);
    const auto groups = samples::setState(2);

    for (GTandrelCoder coder : {GTandrelCoder::json, GTandrelCoder::plistZlib}) {
        SCOPED_TRACE(coderName(coder));
        auto roundTrip = [coder](std::string_view command, const auto& record) {
            EncodedPayload payload = encodePayload(record, coder);
            Bytes datagram = datagramBytes(command, payload.coder, payload.bytes);
            EXPECT_EQ(datagram[8], std::uint8_t(marker(payload.coder)));
            auto message = parseDatagram(datagram);
            EXPECT_TRUE(message);
            return message ? std::move(*message) : GTandrelMessage{};
        };
        EXPECT_EQ(std::get<GTandrelMessage::Ann>(roundTrip("ann", node).payload).node, node);
        EXPECT_EQ(std::get<GTandrelMessage::Sub>(roundTrip("sub", sub).payload).info->mediaTime, 12.5);
        EXPECT_EQ(std::get<GTandrelMessage::Scan>(roundTrip("scan", scan).payload).info->lorvaneSource,
                  scan.lorvaneSource);
        EXPECT_EQ(std::get<GTandrelMessage::StateUpdate>(roundTrip("state-update", states).payload).states,
                  states);
        auto decoded = std::get<GTandrelMessage::SetState>(roundTrip("set-state", groups).payload).states;
        ASSERT_EQ(decoded.size(), groups.size());
        EXPECT_EQ(decoded[0].ids, groups[0].ids);
        EXPECT_EQ(decoded[0].state, groups[0].state);
    }
}

// What a controller of this node sends, with entries for screens the node does not have, each of
// which would fail the whole message if it were decoded.
TEST(DatagramTest, StatesForOtherScreensAreSkippedBeforeTheyAreDecoded) {
    const ReceivingScreens screens{"NodeOne", {"A1"}};
    const Json unreadable = Json{{"gamma", "not a curve"}};
    Json update = Coding<ScreenStates>::encode(samples::stateUpdate(2));
    Json groups = Coding<std::vector<GMultiScreenState>>::encode(samples::setState(2));
    const Json readable = groups;
    update["B9"] = unreadable;
    groups.push_back(Json{{"ids", {{"NodeOne", {"Z9"}}}}, {"state", unreadable}});
    groups.push_back(Json{{"ids", {{"NodeTwo", {"A1"}}}}, {"state", unreadable}});

    for (GTandrelCoder coder : {GTandrelCoder::json, GTandrelCoder::plistZlib}) {
        SCOPED_TRACE(coderName(coder));
        auto datagram = [coder](std::string_view command, const Json& tree) {
            EncodedPayload payload = encodePayloadTree(tree, coder);
            return datagramBytes(command, payload.coder, payload.bytes);
        };
        auto message = parseDatagram(datagram("state-update", update), &screens);
        ASSERT_TRUE(message);
        EXPECT_EQ(std::get<GTandrelMessage::StateUpdate>(message->payload).states,
                  (ScreenStates{{"A1", samples::stateUpdate(2).at("A1")}}));
        message = parseDatagram(datagram("set-state", groups), &screens);
        ASSERT_TRUE(message);
        const auto& decoded = std::get<GTandrelMessage::SetState>(message->payload).states;
        ASSERT_EQ(decoded.size(), 1u);
        EXPECT_EQ(decoded[0].state, samples::setState(2)[0].state);

        // Whoever reads every state reads the unreadable ones too, and refuses the message.
        LogCapture log;
        EXPECT_FALSE(parseDatagram(datagram("state-update", update)));
        EXPECT_FALSE(parseDatagram(datagram("set-state", groups)));
        EXPECT_EQ(log.lines.size(), 2u);

        // What the message weighs is what it holds.
        auto whole = parseDatagram(datagram("set-state", readable));
        auto mine = parseDatagram(datagram("set-state", readable), &screens);
        ASSERT_TRUE(whole && mine);
        EXPECT_GT(mine->decodedSize, sizeof(GMultiScreenState));
        EXPECT_LT(mine->decodedSize, whole->decodedSize);
    }
}

// What a controller sends for a show of realistic size, every setting set, compresses far better
// than any fixed ratio to its decoded size would allow; it is taken in whole.
TEST(DatagramTest, TheLargestShowAControllerSendsDecodes) {
    const ScreenStates show{{"A1", samples::everyFieldShow(3'000, 16)}};
    const EncodedPayload payload = encodePayload(show, GTandrelCoder::jsonLZFSE);
    ASSERT_EQ(payload.coder, GTandrelCoder::jsonLZFSE);
    const ReceivingScreens screens{"NodeOne", {"A1"}};
    LogCapture log;
    auto message = makeMessage("state-update", payload.bytes, payload.coder, &screens);
    ASSERT_TRUE(message) << (log.lines.empty() ? "" : log.lines[0]);
    EXPECT_EQ(std::get<GTandrelMessage::StateUpdate>(message->payload).states, show);
    EXPECT_EQ(payloadDecodingPool().inUse(), 0u);
}

// Payloads far smaller than what they decode to, as hostile peers would write them: each fails
// where it passes the bound, rather than once it has been built whole.
TEST(DatagramTest, SmallPayloadsCannotDecodeToLargeTreesOrRecords) {
    auto xz = [](const Bytes& serialized) { return compress(CompressionAlgorithm::lzma, serialized); };
    // A binary property list of shared objects: 10 million nodes from 160 KB, a few hundred bytes of xz.
    Bytes list = testing::expandingBinaryPlist("A1", 160'000, 64);
    Bytes sharedObjects = xz(Bytes(list.begin() + 6, list.end()));
    // Groups for this node's screen whose text is short but whose records are large.
    const std::size_t groupCount = mostDecodedPayloadBytes / sizeof(GMultiScreenState) + 1;
    Json group{{"ids", {{"NodeOne", {"A1"}}}}, {"state", Json::object()}};
    std::string groups = jsonText(Json(std::vector<Json>(groupCount, group)));
    Bytes heavyRecords = xz(Bytes(groups.begin(), groups.end()));
    ASSERT_LT(sharedObjects.size(), 1'000u);
    ASSERT_LT(heavyRecords.size(), 100'000u);

    const ReceivingScreens screens{"NodeOne", {"A1"}};
    struct Case {
        const char* command;
        GTandrelCoder coder;
        const Bytes& payload;
    };
    for (const Case& c : {Case{"state-update", GTandrelCoder::plistLZMA, sharedObjects},
                          Case{"set-state", GTandrelCoder::jsonLZMA, heavyRecords}}) {
        SCOPED_TRACE(c.command);
        LogCapture log;
        EXPECT_FALSE(parseDatagram(datagramBytes(c.command, c.coder, c.payload), &screens));
        ASSERT_EQ(log.lines.size(), 1u);
        // Shared objects are refused as they are measured, before any is built.
        EXPECT_TRUE(log.lines[0].find("decodes to more than its size allows") != std::string::npos ||
                    log.lines[0].find("expand past the size limit") != std::string::npos)
            << log.lines[0];
    }
    EXPECT_EQ(payloadDecodingPool().inUse(), 0u);
}

// A notice decompresses to the notices' bound at most, whatever its coder, and its work is told
// whether it decodes or not: a scan of blanks that decodes costs what it decompressed to, one of
// far more blanks is cut off at the bound and counts as a scan without payload.
TEST(DatagramTest, NoticesDecompressWithinTheirBoundAndAreChargedWhateverTheOutcome) {
    auto blanks = [](std::size_t size) {
        std::string text(size, ' ');
        text.front() = '{';
        text.back() = '}';
        return Bytes(text.begin(), text.end());
    };
    const Bytes fits = blanks(mostDecompressedNoticeBytes / 4),
                past = blanks(8 * mostDecompressedNoticeBytes);
    for (GTandrelCoder coder : {GTandrelCoder::jsonLZMA, GTandrelCoder::jsonZlib, GTandrelCoder::jsonLZ4,
                                GTandrelCoder::jsonRawLZ4, GTandrelCoder::jsonLZFSE}) {
        const CompressionAlgorithm algorithm = *compressionAlgorithm(coder);
        SCOPED_TRACE(std::string(1, marker(coder)));
        PayloadWork decoded;
        auto scan = makeMessage("scan", compress(algorithm, fits), coder, nullptr, nullptr, &decoded);
        ASSERT_TRUE(scan);
        EXPECT_TRUE(std::get<GTandrelMessage::Scan>(scan->payload).info);
        EXPECT_FALSE(decoded.refused);
        EXPECT_GE(decoded.bytes, fits.size());

        const Bytes compressedPast = compress(algorithm, past);
        for (const char* command : {"scan", "sub", "ann"}) {
            SCOPED_TRACE(command);
            LogCapture log;
            PayloadWork cut;
            auto message = makeMessage(command, compressedPast, coder, nullptr, nullptr, &cut);
            EXPECT_TRUE(cut.refused);
            EXPECT_GE(cut.bytes, mostDecompressedNoticeBytes);
            EXPECT_LE(cut.bytes, mostDecompressedNoticeBytes + 1);
            EXPECT_EQ(message.has_value(), std::string_view(command) != "ann");
        }
    }
}

// A decode is cut off where what its sender may still owe ends, however it would go on and whatever
// its coder: the decompressed bytes and the tree count against it together, so that a bomb costs its
// sender's share and no more.
TEST(DatagramTest, ADecodeStopsWhereWhatItIsAllowedEnds) {
    const ReceivingScreens screens{"NodeOne", {"A1"}};
    Json group{{"ids", {{"NodeOne", {"A1"}}}}, {"state", Json::object()}};
    const std::string groups = jsonText(Json(std::vector<Json>(20'000, group)));
    for (GTandrelCoder coder : {GTandrelCoder::jsonLZMA, GTandrelCoder::jsonZlib, GTandrelCoder::jsonLZ4,
                                GTandrelCoder::jsonRawLZ4, GTandrelCoder::jsonLZFSE}) {
        SCOPED_TRACE(std::string(1, marker(coder)));
        const Bytes payload = compress(*compressionAlgorithm(coder), bytes(groups));
        PayloadWork whole;
        ASSERT_TRUE(makeMessage("set-state", payload, coder, &screens, nullptr, &whole));
        ASSERT_GT(whole.bytes, groups.size());

        for (std::size_t allowed : {groups.size() / 2, groups.size() + (whole.bytes - groups.size()) / 2}) {
            LogCapture log;
            PayloadWork work;
            work.allowed = allowed;
            EXPECT_FALSE(makeMessage("set-state", payload, coder, &screens, nullptr, &work));
            EXPECT_TRUE(work.refused);
            EXPECT_GE(work.bytes, allowed);
            EXPECT_LT(work.bytes, allowed + 4096);
            // The sender's allowance refused it, not the payload's size.
            EXPECT_TRUE(work.unaffordable);
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.lines[0].find("decodes to more than its size allows"), std::string::npos)
                << log.lines[0];
            EXPECT_NE(log.lines[0].find("spent what its payloads may cost"), std::string::npos)
                << log.lines[0];
        }
        std::atomic<bool> abandon = true;
        PayloadWork abandoned;
        abandoned.abandon = &abandon;
        LogCapture log;
        EXPECT_FALSE(makeMessage("set-state", payload, coder, &screens, nullptr, &abandoned));
        EXPECT_LT(abandoned.bytes, groups.size() + 4096) << "stopped at its first charge";
        EXPECT_FALSE(abandoned.unaffordable);
    }
}

// The JSON parser takes a NUL byte after the value for the end of the text, where a peer refuses the
// datagram: "[group]\0,{second group}]" must not be read as its first group. A datagram is read whole
// or refused.
TEST(DatagramTest, ANulByteInTheJsonTextRefusesTheDatagram) {
    const auto groups = samples::setState(2);
    const std::string whole = jsonText(Coding<std::vector<GMultiScreenState>>::encode(groups));
    const std::string first = jsonText(Coding<std::vector<GMultiScreenState>>::encode({groups[0]}));
    const std::string second = jsonText(Coding<GMultiScreenState>::encode(groups[1]));
    const std::string node = jsonText(Coding<GNodeInfo>::encode(GNodeInfo{.name = "Studio", .guid = "N1"}));
    const std::pair<std::string, std::string> texts[] = {
        {"set-state", first + std::string(1, '\0') + "," + second + "]"},
        {"set-state", whole + std::string(1, '\0')},
        {"ann", node + std::string(1, '\0') + "junk"},
    };
    for (const auto& [command, text] : texts) {
        for (GTandrelCoder coder : {GTandrelCoder::json, GTandrelCoder::jsonLZMA}) {
            const Bytes payload = coder == GTandrelCoder::json
                                      ? bytes(text)
                                      : compress(CompressionAlgorithm::lzma, bytes(text));
            LogCapture log;
            EXPECT_FALSE(parseDatagram(datagramBytes(command, coder, payload)))
                << command << " " << coderName(coder);
            EXPECT_THROW(decodePayloadTree(payload, coder), CodingError);
        }
    }
    EXPECT_TRUE(parseDatagram(datagramBytes("set-state", GTandrelCoder::json, bytes(whole))));
}

} // namespace
} // namespace tandrel
