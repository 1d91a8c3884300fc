// Decoding outside input within a budget: the readers stop where the budget ends (small input
// that reads as a large tree, records far heavier than the bytes naming them), budgets drawing on
// one pool stay within it together, entries a top-level filter refuses are never built, and what
// is charged keeps up with the memory the tree takes whatever its shape.
#include "model/foundation/coding/Coding.h"
#include "model/foundation/coding/DecodingBudget.h"
#include "support/ExpandingPlist.h"
#include "support/HeapPeak.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace tandrel {
namespace {

// A record that weighs far more than the "{}" naming it.
struct Heavy {
    std::optional<std::string> name;
    std::array<char, 4096> padding{};

    template <class Self, class V> static void describe(Self& self, V& v) { v("name", self.name); }
};

std::string repeatedJson(std::string_view element, std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i)
        text.append(i ? "," : "").append(element);
    return text + "]";
}

TEST(DecodingBudget, ReadersAndRecordsStopWhereTheBudgetEnds) {
    const std::string zeros = repeatedJson("0", 100'000);
    const auto expanding = testing::expandingBinaryPlist("k", 2'000, 20); // 40 000 nodes from 2 KB
    const std::string empties = repeatedJson("{}", 1'000);
    struct Case {
        const char* name;
        std::function<void()> decode;
    };
    const Case cases[] = {
        {"JSON text", [&] { parseJsonText(zeros); }},
        {"binary property list with shared objects", [&] { parsePlist(expanding); }},
        {"records heavier than their text", [&] { fromTree<std::vector<Heavy>>(parseJsonText(empties)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NO_THROW(c.decode()); // without a budget each reads whole
        DecodingBudget budget(1 << 20);
        EXPECT_THROW(c.decode(), CodingError);
        EXPECT_LE(budget.spent(), std::size_t(1 << 20));
        // Refused as it passes the limit, not once the whole input is built.
        EXPECT_LE(budget.asked(), std::size_t(1 << 20) + (64 << 10));
    }
    DecodingBudget ample(64 << 20);
    fromTree<std::vector<Heavy>>(parseJsonText(empties));
    EXPECT_GE(ample.spent(), 1'000 * sizeof(Heavy));
}

TEST(DecodingBudget, BudgetsOnOnePoolStayWithinItTogetherAndGiveBackWhatTheyDrew) {
    DecodingPool pool(1000);
    {
        DecodingBudget first(800, &pool);
        first.spend(600);
        {
            DecodingBudget second(800, &pool);
            EXPECT_THROW(second.spend(600), CodingError);
            second.spend(300);
            EXPECT_EQ(pool.inUse(), 900u);
        }
        EXPECT_EQ(pool.inUse(), 600u);
        EXPECT_THROW(first.spend(201), CodingError); // its own limit
    }
    EXPECT_EQ(pool.inUse(), 0u);
    DecodingBudget later(800, &pool);
    EXPECT_NO_THROW(later.spend(800));
}

TEST(DecodingBudget, StoppingThePoolFailsTheDecodesInProgressOnly) {
    DecodingPool pool(1 << 20);
    std::optional<DecodingBudget> inProgress(std::in_place, 1 << 20, &pool);
    inProgress->spend(100);
    pool.stopDecodesInProgress();
    EXPECT_THROW(parseJsonText("[1,2,3]"), CodingError);
    inProgress.reset();
    EXPECT_EQ(pool.inUse(), 0u);
    DecodingBudget next(1 << 20, &pool);
    EXPECT_NO_THROW(parseJsonText("[1,2,3]"));
}

TEST(DecodingBudget, EntriesTheFilterRefusesAreNeitherBuiltNorCharged) {
    const auto keepA = [](std::string_view key) { return key == "a"; };
    const std::string text = R"({"b":[1,2,{"c":3}],"a":{"x":[4]},"d":"text"})";
    const std::string keptText = R"({"a":{"x":[4]}})";
    const Json expected = parseJsonText(keptText);
    DecodingBudget budget(1 << 20);
    EXPECT_EQ(parseJsonText(text, keepA), expected);
    const std::size_t kept = budget.spent();
    parseJsonText(keptText);
    EXPECT_EQ(budget.spent(), 2 * kept);

    // A refused entry is skipped however much it would expand.
    Json tree = parsePlist(testing::expandingBinaryPlist("b", 100'000, 1'000), keepA);
    EXPECT_TRUE(tree.empty());
    // Nested keys of a kept entry are kept.
    EXPECT_EQ(parseJsonText(R"({"a":{"b":1}})", keepA).dump(), R"({"a":{"b":1}})");
}

// A binary list of shared objects is measured before it is built: one that would pass the budget is
// refused with nothing built and nothing charged, however far it would expand. The measure is the
// charge itself, so that an honest list, strings shared among its entries, fits a budget of exactly
// what it is charged, and the top-level filter is measured as it is read.
TEST(DecodingBudget, SharedObjectsAreRefusedBeforeAnyOfThemIsBuilt) {
    const auto shared = testing::sharedDictionariesBinaryPlist("groups", 145, 3);
    DecodingBudget budget(64 << 20);
    EXPECT_THROW(parsePlist(shared), CodingError);
    EXPECT_EQ(budget.spent(), 0u);

    Json honest = Json::object();
    for (int group = 0; group < 50; ++group)
        honest["g" + std::to_string(group)] =
            Json{{"name", "Same name"}, {"notes", std::string(40, 'n')}, {"ids", {1, 2, 3}}, {"on", true}};
    const auto list = plistBytes(honest, PlistFormat::binary);
    const auto keepOne = [](std::string_view key) { return key == "g7"; };
    for (const TopLevelKeyFilter& keep : {TopLevelKeyFilter{}, TopLevelKeyFilter{keepOne}}) {
        std::size_t charge;
        {
            DecodingBudget measuring(64 << 20);
            parsePlist(list, keep);
            charge = measuring.spent();
        }
        DecodingBudget exact(charge);
        EXPECT_NO_THROW(parsePlist(list, keep));
        DecodingBudget lacking(charge - 1);
        EXPECT_THROW(parsePlist(list, keep), CodingError);
        EXPECT_EQ(lacking.spent(), 0u);
    }
}

// The bound is for memory: no shape of input may build a tree that takes much more than it was
// charged. About as close as the largest show's own tree and records come (about 1.1).
TEST(DecodingBudget, TheChargeKeepsUpWithTheMemoryEveryShapeTakes) {
    auto objectOf = [](std::size_t keys, std::string_view value) {
        std::string text = "{";
        for (std::size_t i = 0; i < keys; ++i)
            text.append(i ? "," : "").append("\"key" + std::to_string(i) + "\":").append(value);
        return text + "}";
    };
    const std::string longText = "\"" + std::string(40, 'x') + "\"";
    struct Shape {
        const char* name;
        std::string text;
    };
    const Shape shapes[] = {
        {"empty objects", repeatedJson("{}", 300'000)},
        {"empty lists", repeatedJson("[]", 300'000)},
        {"numbers", repeatedJson("0", 300'000)},
        {"long strings", repeatedJson(longText, 300'000)},
        {"one object of many keys", objectOf(300'000, "0")},
        {"objects of forty empty objects", repeatedJson(objectOf(40, "{}"), 10'000)},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::size_t before = heapInUseBytes();
        DecodingBudget budget(std::size_t(1) << 30);
        const Json tree = parseJsonText(shape.text);
        const std::size_t taken = heapInUseBytes() - std::min(before, heapInUseBytes());
        EXPECT_LE(double(taken), 1.25 * double(budget.spent())) << taken << " bytes taken";
    }
}

} // namespace
} // namespace tandrel
