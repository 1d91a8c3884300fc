// The look at a stranger's state: its first stateLookBytes of text must name this node, under every
// coder, whatever comes after; a prefix cut mid-value shows what came before it, and a controller's
// own states pass.
#include "GatewaySamples.h"
#include "gateway/wire/StateLook.h"

#include <gtest/gtest.h>

#include <string>

namespace tandrel {
namespace {

// The receiving node is "NODE", and its players are "A1" and "A2".
const ReceivingScreens screens{"NODE", {"A1", "A2"}};

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Compresses the text when the coder has an algorithm, and returns the text unchanged otherwise.
Bytes encoded(std::string_view text, GTandrelCoder coder) {
    auto algorithm = compressionAlgorithm(coder);
    return algorithm ? compress(*algorithm, bytesOf(text)) : bytesOf(text);
}

// Builds "[{}" followed by ",{}" count − 1 times. Any count below 2 gives "[{}]".
std::string emptyObjects(int count) {
    std::string list = "[{}";
    for (int object = 1; object < count; ++object)
        list += ",{}";
    return list + "]";
}

// Like encoded, but starts from the serialization of a JSON tree in the coder's family, so
// property-list coders can be used too.
Bytes encodedTree(const Json& tree, GTandrelCoder coder) {
    const Bytes serialized = serializePayloadTree(tree, coder);
    auto algorithm = compressionAlgorithm(coder);
    return algorithm ? compress(*algorithm, serialized) : serialized;
}

// Text that fills more than the look before what follows it.
std::string pastTheLook(char fill = 'x') {
    // Makes the filler 100 bytes longer than the look, so anything after it starts past
    // stateLookBytes.
    return std::string(stateLookBytes + 100, fill);
}

TEST(StateLookTest, AStateShowsWithinItsStartThatItIsForThisNode) {
    using enum StateLookVerdict;
    struct Case {
        const char* what;
        std::string command;
        std::string text;
        StateLookVerdict verdict;
    };
    // B9's string value fills the whole look, so "A1" appears only after it. Cutting this text at
    // 10 bytes and adding the start of a key gives a prefix that ends inside a name.
    const std::string late = "{\"B9\":\"" + pastTheLook() + "\",\"A1\":{}}";
    const Case cases[] = {
        {"its player first", "state-update", "{\"A1\":{\"slideNumber\":1}}", forThisNode},
        {"its player after another's", "state-update", "{\"B9\":{},\"A2\":{}}", forThisNode},
        {"its player, escaped", "state-update", "{\"\\u0041\\u0031\":{}}", forThisNode},
        {"other players only", "state-update", "{\"B9\":{},\"C3\":{}}", forOtherNodes},
        {"its player past the look", "state-update", late, notShown},
        {"cut within its player's name", "state-update", late.substr(0, 10) + "{\"A", notShown},
        {"its player nested, not a key of the top", "state-update", "{\"B9\":{\"A1\":{}}}", forOtherNodes},
        {"a list", "state-update", "[{\"A1\":{}}]", notShown},
        {"malformed before its player", "state-update", "{\"B9\":}{\"A1\":{}}", notShown},
        {"a group naming this node", "set-state", "[{\"ids\":{\"NODE\":[\"A1\"]},\"state\":{}}]",
         forThisNode},
        {"this node after another's group", "set-state",
         "[{\"ids\":{\"OTHER\":[\"A1\"]},\"state\":{}},{\"state\":{},\"ids\":{\"X\":[],\"NODE\":[]}}]",
         forThisNode},
        {"this node only in a state", "set-state", "[{\"ids\":{\"OTHER\":[]},\"state\":{\"NODE\":{}}}]",
         forOtherNodes},
        {"this node as a key other than the screens", "set-state", "[{\"NODE\":{\"NODE\":[]}}]", notShown},
        {"this node past the look", "set-state",
         "[{\"ids\":{\"OTHER\":[\"" + pastTheLook() + "\"]}},{\"ids\":{\"NODE\":[\"A1\"]}}]", notShown},
        {"empty objects by the thousand", "set-state", emptyObjects(20'000), notShown},
        {"cut in its first group", "set-state", "[{\"ids\":", notShown},
        {"a group without its state", "set-state", "[{\"ids\":{\"OTHER\":[]}}]", notShown},
        {"empty groups", "set-state", "[{},{}]", notShown},
        {"spaces past the look", "set-state", pastTheLook(' ') + "[{\"ids\":{\"NODE\":[]}}]", notShown},
        {"a dictionary", "set-state", "{\"ids\":{\"NODE\":[]}}", notShown},
    };
    // Each case is checked under all six JSON-family coders, compressed or not, so the verdict
    // cannot depend on how the bytes were compressed.
    for (const Case& entry : cases)
        for (GTandrelCoder coder :
             {GTandrelCoder::json, GTandrelCoder::jsonLZMA, GTandrelCoder::jsonZlib, GTandrelCoder::jsonLZ4,
              GTandrelCoder::jsonRawLZ4, GTandrelCoder::jsonLZFSE}) {
            const Bytes payload = encoded(entry.text, coder);
            EXPECT_EQ(lookAtState(entry.command, payload, coder, screens), entry.verdict)
                << entry.what << " in " << coderName(coder);
        }
}

// samples::stateUpdate(235) and samples::setState(235) give payloads far larger than the look.
// They must still pass under every coder, property lists included.
TEST(StateLookTest, AControllersStatesPassWhateverTheirSize) {
    // A show of some 3.5 MiB of work for this node's two players, as a controller sends each machine,
    // and its broadcast of groups for two nodes, this one among them.
    const Json update = Coding<ScreenStates>::encode(samples::stateUpdate(235));
    std::vector<GMultiScreenState> groups = samples::setState(235);
    // Copies each group's first screen list under "NODE". Every group of the broadcast then names
    // this node as well as its own nodes.
    for (auto& group : groups)
        if (auto first = group.ids.begin(); first != group.ids.end())
            group.ids["NODE"] = first->second;
    const Json broadcast = Coding<std::vector<GMultiScreenState>>::encode(groups);
    for (GTandrelCoder coder : allGTandrelCoders) {
        EXPECT_EQ(lookAtState("state-update", encodedTree(update, coder), coder, screens),
                  StateLookVerdict::forThisNode)
            << coderName(coder);
        EXPECT_EQ(lookAtState("set-state", encodedTree(broadcast, coder), coder, screens),
                  StateLookVerdict::forThisNode)
            << coderName(coder);
    }
    // A property list of other players names none of this node's.
    GScreenState other;
    other.slideNumber = 3;
    const Json others = Coding<ScreenStates>::encode(ScreenStates{{"B9", other}});
    // A property list whose only key is "B9" gives notShown, not forOtherNodes.
    EXPECT_EQ(lookAtState("state-update", serializePayloadTree(others, GTandrelCoder::plist),
                          GTandrelCoder::plist, screens),
              StateLookVerdict::notShown);
}

TEST(StateLookTest, AStreamDamagedWithinTheLookIsLeftToItsDecode) {
    const Bytes whole = bytesOf("{\"B9\":\"" + pastTheLook() + "\"}");
    for (GTandrelCoder coder : allGTandrelCoders) {
        auto algorithm = compressionAlgorithm(coder);
        if (!algorithm)
            continue;
        Bytes damaged = compress(*algorithm, whole);
        // Keeping a sixty-fourth of each compressed stream damages it within the look. The verdict
        // is undecided, and the error is left to the full decode.
        damaged.resize(damaged.size() / 64);
        EXPECT_EQ(lookAtState("state-update", damaged, coder, screens), StateLookVerdict::undecided)
            << coderName(coder);
    }
}

// A state-update that shows only other nodes' players within the look is refused without being
// decoded, at a charge of stateLookBytes. A short set-state that names only other nodes is
// answered whole as a SetState with no states, charged leastStateWorkBytes.
TEST(StateLookTest, AStateForOtherNodesIsAnsweredWholeOrRefusedAtTheLooksCost) {
    const Bytes cut = encoded("{\"B9\":\"" + pastTheLook() + "\"}", GTandrelCoder::jsonLZMA);
    const Bytes whole = encoded("[{\"ids\":{\"OTHER\":[\"A1\"]},\"state\":{}}]", GTandrelCoder::jsonLZMA);
    LookedAt looked = lookAtStrangersPayload("state-update", cut, GTandrelCoder::jsonLZMA, &screens, nullptr);
    EXPECT_FALSE(looked.decode);
    EXPECT_FALSE(looked.message);
    EXPECT_EQ(looked.charged, stateLookBytes);
    looked = lookAtStrangersPayload("set-state", whole, GTandrelCoder::jsonLZMA, &screens, nullptr);
    EXPECT_FALSE(looked.decode);
    ASSERT_TRUE(looked.message);
    auto* set = std::get_if<GTandrelMessage::SetState>(&looked.message->payload);
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->states.empty());
    EXPECT_EQ(looked.charged, leastStateWorkBytes);
    // A node without screens of its own, and a notice, are decoded as before.
    const ReceivingScreens none{"NODE", {}};
    EXPECT_TRUE(lookAtStrangersPayload("state-update", cut, GTandrelCoder::jsonLZMA, &none, nullptr).decode);
    EXPECT_TRUE(lookAtStrangersPayload("ann", cut, GTandrelCoder::jsonLZMA, &screens, nullptr).decode);
}

TEST(PayloadPrefixTest, APrefixIsCutAtItsBoundAndSaysWhetherItIsWhole) {
    std::string text;
    // Comma-separated counting numbers make text over 200,000 bytes in which no 1000-byte prefix
    // repeats another.
    for (int i = 0; text.size() < 200'000; ++i)
        text += std::to_string(i) + ",";
    const Bytes whole = bytesOf(text);
    // A stream of 64 MiB of zeros, a few KiB compressed: its prefix costs its bound, not its size.
    const Bytes bomb(maximumPayloadBytes, 0);
    for (GTandrelCoder coder : allGTandrelCoders) {
        // Only the JSON family is checked. For uncompressed JSON, payloadPrefix must still cut the
        // text and report whether it is whole.
        if (isPropertyListFamily(coder))
            continue;
        const Bytes payload = encoded(text, coder);
        auto cut = payloadPrefix(coder, payload, 1000);
        ASSERT_TRUE(cut) << coderName(coder);
        EXPECT_FALSE(cut->whole);
        EXPECT_EQ(cut->bytes, Bytes(whole.begin(), whole.begin() + 1000)) << coderName(coder);
        auto all = payloadPrefix(coder, payload, whole.size());
        ASSERT_TRUE(all);
        EXPECT_TRUE(all->whole) << coderName(coder);
        EXPECT_EQ(all->bytes, whole);
        if (auto algorithm = compressionAlgorithm(coder)) {
            // A stream cut short within what is asked for has no prefix: its decode fails as early.
            Bytes broken = payload;
            // Half of a compressed stream cannot supply all the bytes asked for, so it yields no
            // prefix at all.
            broken.resize(broken.size() / 2);
            EXPECT_FALSE(payloadPrefix(coder, broken, whole.size())) << coderName(coder);
            // 64 MiB of zeros compresses to a few KiB. Its prefix comes back at exactly
            // stateLookBytes and is marked not whole.
            auto bombed = payloadPrefix(coder, compress(*algorithm, bomb), stateLookBytes);
            ASSERT_TRUE(bombed) << coderName(coder);
            EXPECT_EQ(bombed->bytes.size(), stateLookBytes);
            EXPECT_FALSE(bombed->whole);
        }
    }
}

} // namespace
} // namespace tandrel
