// The per-player value with a default entry: its flat key/value list form, which must have an
// even length and keys that are texts or null.
#include "model/foundation/coding/Coding.h"
#include "model/records/SlideMultiVal.h"
#include "model/records/SlideMultiValCoding.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

using Selection = SlideMultiVal<std::optional<std::string>>;

// The tree is a flat list alternating key and value. Null stands for the default entry's key and
// for a missing value, and the entries appear in the order of the expected text. An empty map
// encodes as an empty list.
TEST(SlideMultiVal, FlatListWithDefaultEntry) {
    Selection selection;
    selection.values[std::nullopt] = "L";
    selection.values["P1"] = std::nullopt;
    selection.values["P2"] = "M";
    auto text = jsonText(toTree(selection));
    EXPECT_EQ(text, R"([null,"L","P1",null,"P2","M"])");
    EXPECT_EQ(fromTree<Selection>(parseJsonText(text)), selection);

    Selection unchosen;
    unchosen.values[std::nullopt] = std::nullopt;
    EXPECT_EQ(jsonText(toTree(unchosen)), "[null,null]");
    EXPECT_EQ(jsonText(toTree(Selection{})), "[]");
}

// A round trip through a binary property list keeps the null default key.
TEST(SlideMultiVal, PropertyListKeepsTheDefaultKey) {
    Selection selection;
    selection.values[std::nullopt] = "L";
    selection.values["P1"] = std::nullopt;
    auto back = fromTree<Selection>(parsePlist(plistBytes(toTree(selection), PlistFormat::binary)));
    EXPECT_EQ(back, selection);
}

// A repeated key keeps its last pair. An odd length fails, as do a key or value that is neither
// text nor null and an object instead of a list.
TEST(SlideMultiVal, MalformedLists) {
    auto lastPairWins = fromTree<Selection>(parseJsonText(R"(["P","a","P","b"])"));
    EXPECT_EQ(lastPairWins.values.size(), 1u);
    EXPECT_EQ(lastPairWins.values.at("P"), "b");
    for (const char* bad : {R"([null])", R"([null,"L","P"])", R"([3,"L"])", R"([null,4])", R"({"P":"L"})"})
        EXPECT_THROW(fromTree<Selection>(parseJsonText(bad)), CodingError) << bad;
}

} // namespace
} // namespace tandrel
