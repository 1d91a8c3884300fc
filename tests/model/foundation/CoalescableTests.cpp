// Merging change records: an absent value never clears, maps merge key by key and never lose an
// entry, Booleans take the later value; sparse tables merge the same way at both levels.

#include "model/foundation/Coalescable.h"
#include "model/foundation/Sparse2DTable.h"
#include "model/foundation/Sparse2DTableCoding.h"
#include "model/foundation/coding/Coding.h"

#include <gtest/gtest.h>

#include <string>

namespace tandrel {
namespace {

// A change record in miniature: a replaced scalar and a merged flag table.
struct Change {
    std::optional<int> size;
    std::optional<std::map<std::string, bool>> visible;
    // The size is replaced only when the later record has one, so an absent size never clears an
    // earlier value; visible goes through the free coalesce and is merged key by key.
    void coalesce(const Change& later) {
        if (later.size)
            size = later.size;
        tandrel::coalesce(visible, later.visible);
    }
    friend bool operator==(const Change&, const Change&) = default;
};

// The concept accepts bool, a record with a coalesce member, and an optional map of such records;
// it rejects double and an optional string, so merging those does not compile.
static_assert(Coalescable<bool> && Coalescable<Change> && Coalescable<std::optional<std::map<int, Change>>>);
static_assert(!Coalescable<double> && !Coalescable<std::optional<std::string>>);

TEST(Coalesce, BooleansTakeTheLaterValue) {
    // All four pairs are checked, so an earlier true does not win over a later false.
    for (bool earlier : {false, true})
        for (bool later : {false, true}) {
            bool merged = earlier;
            coalesce(merged, later);
            EXPECT_EQ(merged, later);
        }
}

TEST(Coalesce, OptionalRule) {
    std::optional<bool> present = true, absent;
    coalesce(present, absent);
    EXPECT_EQ(present, true);
    coalesce(absent, std::optional<bool>(false));
    EXPECT_EQ(absent, false);

    std::optional<Change> record = Change{1, std::map<std::string, bool>{{"a", true}}};
    // Size 1 survives because the later size is absent, and the two flag maps combine into {a:
    // true, b: false}.
    coalesce(record, std::optional<Change>(Change{std::nullopt, std::map<std::string, bool>{{"b", false}}}));
    EXPECT_EQ(record, (Change{1, std::map<std::string, bool>{{"a", true}, {"b", false}}}));
}

TEST(Coalesce, MapsMergeKeyByKeyAndNeverRemove) {
    std::map<int, Change> table;
    for (int key = 0; key < 10; ++key)
        table[key] = Change{key, std::nullopt};
    std::map<int, Change> expected = table;

    // An empty later map leaves all ten entries as they were.
    coalesce(table, std::map<int, Change>{});
    EXPECT_EQ(table, expected);

    // Key 3 keeps its size of 3 and gains the flag map; key 10 is new and is added whole.
    coalesce(table, std::map<int, Change>{{3, Change{std::nullopt, std::map<std::string, bool>{{"p", true}}}},
                                          {10, Change{42, std::nullopt}}});
    expected[3].visible = std::map<std::string, bool>{{"p", true}};
    expected[10] = Change{42, std::nullopt};
    EXPECT_EQ(table, expected);

    std::map<int, Change> empty;
    // Merging into an empty map copies in all eleven entries.
    coalesce(empty, expected);
    EXPECT_EQ(empty, expected);
}

TEST(Coalesce, OrderedMapsAppendNewKeysInTheLaterOrder) {
    tsl::ordered_map<std::string, bool> earlier{{"z", true}, {"a", true}};
    // Key a keeps its first place but takes false; m and b, which were not there before, follow in
    // the later map's order.
    coalesce(earlier, tsl::ordered_map<std::string, bool>{{"m", true}, {"a", false}, {"b", true}});
    std::vector<std::pair<std::string, bool>> entries(earlier.begin(), earlier.end());
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, bool>>{
                           {"z", true}, {"a", false}, {"m", true}, {"b", true}}));
}

using Table = Sparse2DTable<std::string, std::string, bool>;

TEST(Sparse2DTable, MergesAtBothLevels) {
    Table earlier, later;
    earlier.setValue("player1", "slideA", true);
    earlier.setValue("player2", "slideA", true);
    later.setValue("player2", "slideA", false);
    later.setValue("player3", "slideA", true);
    later.setValue("player1", "slideB", true);
    // player2/slideA takes the later false, player3/slideA and player1/slideB are added, and
    // player1/slideA is kept.
    earlier.coalesce(later);

    Table expected;
    expected.setValue("player1", "slideA", true);
    expected.setValue("player2", "slideA", false);
    expected.setValue("player3", "slideA", true);
    expected.setValue("player1", "slideB", true);
    EXPECT_EQ(earlier, expected);
    // A missing cell reads as a null pointer, so the pointer is checked before it is dereferenced.
    EXPECT_EQ(earlier.value("player9", "slideA"), nullptr);
    ASSERT_NE(earlier.value("player2", "slideA"), nullptr);
    EXPECT_FALSE(*earlier.value("player2", "slideA"));
}

TEST(Sparse2DTable, CodedAsTheNestedMaps) {
    Table table;
    table.setValue("player1", "slideA", true);
    // The second setValue key is the outer JSON key, with the first key nested inside it.
    EXPECT_EQ(encodeJSON(table), R"({"slideA":{"player1":true}})");
    EXPECT_EQ(decodeJSON<Table>(R"({"slideA":{"player1":true}})"), table);
    // A number where a Boolean belongs fails the whole decode.
    EXPECT_THROW(decodeJSON<Table>(R"({"slideA":{"player1":3}})"), CodingError);
}

} // namespace
} // namespace tandrel
