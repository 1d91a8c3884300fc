// Objects with very many keys decode in one pass in every form, repeated keys included, and the
// tree's objects find their keys correctly however they were built or edited.
#include "model/foundation/coding/Coding.h"
#include "support/ManyKeys.h"

#include <gtest/gtest.h>

#include <functional>

namespace tandrel {
namespace {

using testing::ManyKeys;

// Reads only "name", so the large "junk" object is parsed into the tree but ignored by the record.
struct NamedRecord {
    std::string name;
    template <class Self, class V> static void describe(Self& self, V& v) { v("name", self.name); }
};

// One input form: turns a ManyKeys description into text of that form and parses it into a tree.
struct Form {
    const char* name;
    std::function<Json(const ManyKeys&)> parse;
};

const Form kForms[] = {
    {"JSON", [](const ManyKeys& keys) { return parseJsonText(testing::manyKeysJson(keys)); }},
    {"XML property list",
     [](const ManyKeys& keys) {
         // parsePlist takes bytes, so the XML text's characters are passed as unsigned bytes.
         std::string text = testing::manyKeysXmlPlist(keys);
         return parsePlist(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
     }},
    {"binary property list",
     [](const ManyKeys& keys) { return parsePlist(testing::manyKeysBinaryPlist(keys)); }},
};

TEST(ManyKeys, DecodeInOnePassInEveryFormWithTheLastRepeatWinning) {
    for (const Form& form : kForms) {
        // One case has 100,000 distinct keys with no repeats, the other 20,000 distinct keys
        // repeated 400,000 times. Both must finish in one pass.
        for (ManyKeys keys : {ManyKeys{100'000, 0}, ManyKeys{20'000, 400'000}}) {
            SCOPED_TRACE(std::string(form.name) + ", " + std::to_string(keys.distinct) + " keys and " +
                         std::to_string(keys.repeats) + " repeats");
            Json tree = form.parse(keys);
            EXPECT_EQ(fromTree<NamedRecord>(tree).name, "kept");
            const Json& junk = tree.at("junk");
            // Repeats add no entries: the object holds one entry per distinct key, with the first
            // key first and the last repeat's value kept.
            ASSERT_EQ(junk.size(), keys.distinct);
            EXPECT_EQ(junk.begin().key(), "k0");
            EXPECT_EQ(junk.at(keys.lastKey()), keys.lastValue());
            EXPECT_EQ(junk.at("k12345"), 0);
        }
    }
}

TEST(ManyKeys, LargeObjectFindsEveryKeyAcrossInsertsErasesAndCopies) {
    Json object = Json::object();
    for (int i = 0; i < 100; ++i)
        object["k" + std::to_string(i)] = i;
    object["k7"] = -7; // an existing key keeps its place
    object.erase("k3");
    object.erase(object.find("k50"));
    object.emplace("k100", 100);
    object.emplace("k10", 0); // present: not replaced

    // 99 entries = 100 built + k100 − 2 erased. k4 moves up into index 3 because k3 is gone, and
    // k100 comes last because it was added last.
    auto expectKeys = [](const Json& tree) {
        ASSERT_EQ(tree.size(), 99u);
        std::vector<std::string> order;
        for (const auto& [key, value] : tree.items())
            order.push_back(key);
        EXPECT_EQ(order[2], "k2");
        EXPECT_EQ(order[3], "k4");
        EXPECT_EQ(order.back(), "k100");
        for (int i = 0; i <= 100; ++i) {
            std::string key = "k" + std::to_string(i);
            bool gone = i == 3 || i == 50;
            EXPECT_EQ(tree.contains(key), !gone) << key;
            if (!gone) {
                // k10 still holds 10, because the emplace of an existing key left its value alone.
                EXPECT_EQ(tree.at(key), i == 7 ? -7 : i) << key;
            }
        }
        EXPECT_FALSE(tree.contains("k101"));
    };
    expectKeys(object);
    // The copy must find every key by itself, not just compare equal.
    Json copy = object;
    expectKeys(copy);
    EXPECT_EQ(copy, object);

    // After clear, no key from before may still be found.
    copy.clear();
    copy["k0"] = 1;
    EXPECT_EQ(copy.size(), 1u);
    EXPECT_FALSE(copy.contains("k1"));
}

} // namespace
} // namespace tandrel
