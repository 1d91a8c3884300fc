// Messages made while the payload's text is parsed hold what messages made from its tree held: the
// same records, the same failures, about the same weight, for every command, with and without the
// receiving screens; and the gateway's records read alike either way. The payloads are a
// controller's real pushes, whole and with one fault or oddity each.
#include "GatewaySamples.h"
#include "fuzz/DecodingDifferenceInput.h"
#include "model/foundation/SystemLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace tandrel {
namespace {

// Every test here runs with a log sink that drops each line, since most payloads are refused on
// purpose; the destructor puts back the sink that was installed before the test.
class DecodingDifferenceTest : public ::testing::Test {
protected:
    DecodingDifferenceTest() : previous_(setLogSink([](std::string_view) {})) {}
    ~DecodingDifferenceTest() override { setLogSink(previous_); }

private:
    LogSink previous_;
};

// One named edit to a sample tree; `what` labels the text it produces in failure messages.
struct Change {
    const char* what;
    std::function<void(Json&)> apply;
};

// The text of `tree` after each change, each on a copy of its own.
std::vector<std::pair<std::string, std::string>> changed(const Json& tree,
                                                         const std::vector<Change>& changes) {
    // The unmodified text always comes first, so callers take texts.front().second as the whole,
    // valid payload to splice further changes into.
    std::vector<std::pair<std::string, std::string>> texts{{"unchanged", jsonText(tree)}};
    for (const Change& change : changes) {
        // Each change starts from a fresh copy, so changes never pile on one another and each text
        // holds exactly one fault or oddity.
        Json copy = tree;
        change.apply(copy);
        texts.emplace_back(change.what, jsonText(copy));
    }
    return texts;
}

// The text with its first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // If `from` is absent, the EXPECT_NE fails the test and the text comes back unmodified, so the
    // comparison that follows still runs on valid input.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

void expectAlike(const std::string& what, const std::string& text) {
    // An empty result from decodingDifference means the parse-time reading and the tree reading
    // agreed; otherwise its description is shown with the first 200 characters of the input.
    EXPECT_EQ(fuzz::decodingDifference(text), "") << what << ": " << text.substr(0, 200);
}

TEST_F(DecodingDifferenceTest, SetStatesReadAlikeForEveryReceiver) {
    // Group 0 names NodeOne's A1 and A2 and NodeTwo's B1; group 1 names NodeThree's C1 only.
    const Json tree = toTree(samples::setState(3));
    const auto texts = changed(
        tree,
        {
            {"a group for other nodes with a rate this player does not know",
             [](Json& t) { t[1]["state"]["refreshRate"] = "120"; }},
            {"a group for other nodes that is no state", [](Json& t) { t[1]["state"] = 5; }},
            {"a group naming only another screen of this node",
             [](Json& t) { t[1]["ids"]["NodeOne"] = {"B9"}; }},
            {"a group naming only another screen of this node, malformed",
             [](Json& t) {
                 // Both edits land in group 1: it names only a screen this node lacks, and its
                 // state is unreadable too.
                 t[1]["ids"]["NodeOne"] = {"B9"};
                 t[1]["state"]["slideNumber"] = "x";
             }},
            {"a group naming no screen of this node",
             [](Json& t) { t[1]["ids"]["NodeOne"] = Json::array(); }},
            {"a group naming a screen that is no text",
             [](Json& t) {
                 // The screen list mixes a string with a number, so the list itself is malformed.
                 t[1]["ids"]["NodeOne"] = {"B9", 5};
             }},
            {"a group naming this node without a list", [](Json& t) { t[1]["ids"]["NodeOne"] = nullptr; }},
            {"a group without ids", [](Json& t) { t[1].erase("ids"); }},
            {"a group whose ids are null", [](Json& t) { t[1]["ids"] = nullptr; }},
            {"a group whose ids are a list", [](Json& t) { t[1]["ids"] = {"NodeOne"}; }},
            {"a group that is a list", [](Json& t) { t[1] = Json::array(); }},
            {"a group that is null", [](Json& t) { t[1] = nullptr; }},
            {"this node's group malformed", [](Json& t) { t[0]["state"]["slideNumber"] = 1.5; }},
            {"this node's group with unknown keys",
             [](Json& t) {
                 t[0]["extra"] = {1, 2};
                 t[0]["state"]["future"] = {{"a", nullptr}};
             }},
            {"this node's group with nulls", [](Json& t) { t[0]["state"]["gamma"] = nullptr; }},
            {"groups in a dictionary",
             [](Json& t) {
                 // The top level becomes an object keyed "0" that holds group 0 alone, so the
                 // groups are not in a list.
                 t = Json{{"0", t[0]}};
             }},
        });
    for (const auto& [what, text] : texts)
        expectAlike(what, text);

    // Keys given twice: the group read is the last one given.
    const std::string whole = texts.front().second;
    // A second "ids" key naming NodeOne's A1 is placed before group 1's own ids, so the two values
    // differ in whether the group is this node's.
    expectAlike("ids given twice",
                replaced(whole, R"({"ids":{"NodeThree")", R"({"ids":{"NodeOne":["A1"]},"ids":{"NodeThree")"));
    // Inside group 1's ids, NodeOne appears twice: first with A1, then with Z.
    expectAlike(
        "a screen list given twice",
        replaced(whole, R"("NodeThree":["C1"])", R"("NodeThree":["C1"],"NodeOne":["A1"],"NodeOne":["Z"])"));
    // Only the first "state":{ in the text is doubled, and its first copy holds a slide number
    // given as text.
    expectAlike("a state given twice, first malformed",
                replaced(whole, R"("state":{)", R"("state":{"slideNumber":"x"},"state":{)"));
}

TEST_F(DecodingDifferenceTest, GroupsReadAlikeInAnyOrderAndShape) {
    // A group for this node ("NodeOne", players "A1" and "A2") follows each odd one, so that the
    // message is made whenever the odd group is taken.
    const std::string mine = R"({"ids":{"NodeOne":["A1"]},"state":{"slideNumber":1}})";
    // Each odd group is paired with `mine` in a two-element list. The odd groups cover duplicate
    // keys, keys in either order, a null or missing state, ids that are empty, not lists, or
    // mixed, and an empty object.
    for (const char* group : {
             R"({"ids":{"NodeThree":["C1"]},"state":{"slideNumber":"x"},"state":5})",
             R"({"ids":{"NodeThree":["C1"]},"extra":[1],"state":{"slideNumber":"x"}})",
             R"({"state":{"slideNumber":"x"},"ids":{"NodeThree":["C1"]}})",
             R"({"state":{"slideNumber":2},"ids":{"NodeOne":["A2"]}})",
             R"({"ids":{"NodeThree":["C1"]},"state":null})",
             R"({"ids":{"NodeThree":["C1"]}})",
             R"({"ids":{"NodeOne":["A1"]},"state":null})",
             R"({"ids":{"NodeOne":["A1"]}})",
             R"({"ids":{},"state":{}})",
             R"({"ids":{"NodeOne":"A1"},"state":{}})",
             R"({"ids":{"NodeOne":["B9"],"NodeTwo":5},"state":{}})",
             R"({"ids":{"NodeOne":["B9"]},"ids":{"NodeOne":["A1"]},"state":{}})",
             R"({"ids":{"NodeOne":["A1"]},"ids":{"NodeThree":["C1"]},"state":{}})",
             R"({"ids":{"NodeOne":["A1"]},"ids":{"NodeOne":["B9"]},"state":{"slideNumber":"x"}})",
             R"({"ids":{"NodeOne":["A1"]},"state":{"slideNumber":"x"},"state":{"slideNumber":3}})",
             R"({"ids":null,"state":{}})",
             R"({})",
         })
        expectAlike(group, "[" + std::string(group) + "," + mine + "]");
}

TEST_F(DecodingDifferenceTest, StateUpdatesReadAlikeForEveryReceiver) {
    // Keyed "A1" and "A2", both this node's players.
    const Json tree = toTree(samples::stateUpdate(3));
    const auto texts = changed(tree, {
                                         {"another player's state malformed",
                                          [](Json& t) {
                                              // "B1" is not one of the sample's keys, so this adds
                                              // a player outside A1 and A2.
                                              t["B1"] = {{"slideNumber", "x"}};
                                          }},
                                         {"another player's state that is no state",
                                          [](Json& t) {
                                              t["B1"] = {1, 2};
                                          }},
                                         {"a local state malformed", [](Json& t) { t["A2"]["run"] = "x"; }},
                                         {"a local state null", [](Json& t) { t["A2"] = nullptr; }},
                                         {"a local layer with a position that is no number",
                                          [](Json& t) {
                                              // A1's layers are replaced by a single layer "L"
                                              // whose seek is a string.
                                              t["A1"]["layers"] = {{"L", {{"seek", "x"}}}};
                                          }},
                                         {"states in a list", [](Json& t) { t = Json::array({t["A1"]}); }},
                                     });
    for (const auto& [what, text] : texts)
        expectAlike(what, text);

    const std::string whole = texts.front().second;
    // A1 appears twice, and the first copy is malformed.
    expectAlike("a local player given twice",
                replaced(whole, R"({"A1":)", R"({"A1":{"slideNumber":"x"},"A1":)"));
    // B1 appears twice, first as a number and then as an empty object, ahead of A1.
    expectAlike("another player given twice", replaced(whole, R"({"A1":)", R"({"B1":5,"B1":{},"A1":)"));
}

TEST_F(DecodingDifferenceTest, NoticesReadAlike) {
    // The node announcement is varied by a larger http value, a null guid, a screen number written
    // as 1.0, and a screen entry that is a bare number; the last two texts are scan notices.
    const std::string node =
        R"({"name":"Studio","guid":"N7x","screens":{"A1":{"number":1,"local":true,"name":"Left"}},"http":44188})";
    for (const std::string& text :
         {node, replaced(node, R"("http":44188)", R"("http":70000)"),
          replaced(node, R"("guid":"N7x")", R"("guid":null)"),
          replaced(node, R"("number":1)", R"("number":1.0)"),
          replaced(node, R"("screens":{)", R"("screens":{"B":5,)"),
          std::string(R"({"lorvaneSource":"http://host/"})"), std::string(R"({"lorvaneSource":5})")})
        expectAlike("notice", text);
}

// Whether `decode` succeeds within a budget of `limit` bytes.
template <class Decode> bool decodesWithin(std::size_t limit, const Decode& decode) {
    // The budget exists only in this scope, and decode() runs while it exists. A CodingError
    // counts as a refusal; any other exception escapes and fails the test.
    DecodingBudget budget(limit);
    try {
        decode();
        return true;
    } catch (const CodingError&) {
        return false;
    }
}

template <class T>
void expectRefusedAtTheSameLimit(const std::string& what, const std::string& text,
                                 const TopLevelKeyFilter& keep = {}) {
    // Both readings receive the same text and key filter. The tree reading parses first and then
    // decodes; the event reading decodes records as the text is read.
    auto tree = [&] { return fromTree<T>(parseJsonText(text, keep)); };
    auto events = [&] { return readJSONRecords<T>(text, keep); };
    // The limit is whatever the tree reading is charged when unbounded. For example, if it is
    // charged 5000, both readings must succeed within 5000 and both must fail within 4999.
    const std::size_t needed = fuzz::outcomeOf(tree).charged;
    for (std::size_t limit : {needed, needed - 1}) {
        EXPECT_EQ(decodesWithin(limit, tree), limit == needed) << what;
        EXPECT_EQ(decodesWithin(limit, events), limit == needed)
            << what << " within " << limit << " of " << needed;
    }
}

// Never taken where the tree reader refuses it, and taken within one batch of charges past that.
void expectMessageRefusedAtTheSameLimit(std::string_view command, const std::string& text,
                                        const ReceivingScreens& screens, std::size_t needed) {
    const Bytes payload(text.begin(), text.end());
    // 16 << 10 is 16384. The message path may be charged in batches of this size, so it need only
    // be taken within one batch above `needed`.
    const std::size_t batch = std::size_t(16) << 10;
    for (std::size_t limit : {needed + batch, needed - 1}) {
        // work.bytes also counts the raw payload, so the allowance adds the payload size. For
        // example, with a 2000-byte payload and needed 9000, the limits are 2000 + 25384 (taken)
        // and 2000 + 8999 (refused).
        PayloadWork work{.allowed = payload.size() + limit};
        EXPECT_EQ(makeMessage(command, payload, GTandrelCoder::json, &screens, nullptr, &work).has_value(),
                  limit > needed)
            << command << " within " << limit << " of " << needed << ": charged "
            << work.bytes - payload.size();
    }
}

TEST_F(DecodingDifferenceTest, ABudgetRefusesBothReadingsAtTheSameLimit) {
    // Keeps only the top-level key "A1", matching the receiving screens used below.
    const TopLevelKeyFilter firstPlayer = [](std::string_view player) { return player == "A1"; };
    expectRefusedAtTheSameLimit<std::vector<GMultiScreenState>>("set-state",
                                                                encodeJSON(samples::setState(30)));
    expectRefusedAtTheSameLimit<ScreenStates>("state-update", encodeJSON(samples::stateUpdate(30)));
    expectRefusedAtTheSameLimit<ScreenStates>("state-update for one player",
                                              encodeJSON(samples::stateUpdate(30)), firstPlayer);
    // Five slides of four layers each, with every field set.
    expectRefusedAtTheSameLimit<GScreenState>("every field", encodeJSON(samples::everyFieldShow(5, 4)));

    // A message's decode is bounded by what its sender may still spend: what the tree reader
    // charges for the whole text and for the records of the entries kept.
    const std::string update = encodeJSON(samples::stateUpdate(30));
    // `needed` is the tree reading's charge for the update filtered to A1, since a receiver of
    // only A1 skips A2 before decoding it.
    expectMessageRefusedAtTheSameLimit(
        gtandrelCommand::stateUpdate, update, ReceivingScreens{"NodeOne", {"A1"}},
        fuzz::outcomeOf([&] { return fromTree<ScreenStates>(parseJsonText(update, firstPlayer)); }).charged);
    // A state for other nodes as large as this node's own.
    auto groups = samples::setState(30);
    // Group 1 now carries a state as heavy as group 0's, yet `needed` counts only group 0's
    // record. The message must therefore be taken without being charged for decoding group 1.
    groups[1].state = groups[0].state;
    const std::string set = encodeJSON(groups);
    expectMessageRefusedAtTheSameLimit(
        gtandrelCommand::setState, set, fuzz::sampleScreens(),
        fuzz::outcomeOf([&] { return fromTree<GMultiScreenState>(parseJsonText(set)[0]); }).charged);
}

TEST_F(DecodingDifferenceTest, KeptFuzzInputsReadAlike) {
    // Each regular file in the corpus directory is one input, read whole in binary and checked
    // under its file name.
    const auto corpus = std::filesystem::path(TANDREL_TEST_DATA) / "corpus" / "fuzz_decoding_difference";
    std::size_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(file), {}};
        expectAlike(entry.path().filename().string(), text);
        ++inputs;
    }
    // Without this check, an empty corpus directory would pass without checking anything.
    EXPECT_GT(inputs, 0u);
}

} // namespace
} // namespace tandrel
