// Records read straight from the JSON parser's events are the records read from the text's tree:
// each text below decodes to an equal record both ways, or fails both ways with the same message,
// and a budget refuses both at the same limit. Each row also says whether the events alone read it,
// so that a row meant to exercise them cannot pass by falling back on the tree.
#include "fuzz/RecordsDifference.h"
#include "model/foundation/coding/Coding.h"
#include "model/foundation/coding/NestingDepth.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace tandrel {
namespace {

enum class Tone { warm, cool };
enum class Rate { slow, fast };

} // namespace

template <> struct EnumCoding<Tone> {
    static constexpr std::array cases{std::pair{Tone::warm, std::string_view("warm")},
                                      std::pair{Tone::cool, std::string_view("cool")}};
    static constexpr Tone fallback = Tone::warm;
};

// Strict: an unknown rate fails the record.
template <> struct EnumCoding<Rate> {
    static constexpr std::array cases{std::pair{Rate::slow, 24}, std::pair{Rate::fast, 60}};
    static constexpr Rate fallback = Rate::slow;
    static constexpr std::string_view strictName = "rate";
};

namespace {

// A coder with a form of its own: a point written as [x, y].
struct Point {
    double x = 0;
    double y = 0;
};

} // namespace

template <> struct Coding<Point> {
    static Json encode(const Point& point) { return Json::array({point.x, point.y}); }
    static Point decode(const Json& tree) {
        if (!tree.is_array() || tree.size() != 2)
            throw CodingError("A point is two numbers.");
        return Point{Coding<double>::decode(tree[0]), Coding<double>::decode(tree[1])};
    }
};

namespace {

struct Inner {
    std::int64_t count = 0;
    std::optional<std::string> label;

    // Repairs rather than refuses, so that a reader that skipped it would read another record.
    void mend() { count = std::max<std::int64_t>(count, 0); }

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("count", self.count);
        v("label", self.label);
    }
};

struct Outer {
    std::string name;
    bool flag = false;
    Inner core;
    std::vector<std::int64_t> numbers;
    OrderedSet<std::string> marks;
    std::optional<std::int32_t> small;
    std::optional<std::uint16_t> port;
    std::optional<double> real;
    std::optional<Tone> tone;
    std::optional<Rate> rate;
    std::optional<Data> blob;
    std::optional<Inner> inner;
    std::optional<Point> point;
    std::optional<std::vector<Inner>> list;
    std::optional<std::vector<std::vector<std::int64_t>>> grid;
    std::optional<OrderedSet<std::string>> tags;
    std::optional<OrderedMap<Inner>> byName;
    std::optional<std::map<std::string, OrderedSet<std::int64_t>>> groups;
    std::optional<std::vector<std::optional<std::string>>> holes;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("name", self.name);
        v("flag", self.flag, false);
        v("core", self.core, Inner{.count = 7});
        v("numbers", self.numbers, std::vector<std::int64_t>{});
        v("marks", self.marks, OrderedSet<std::string>{});
        v("small", self.small);
        v("port", self.port);
        v("real", self.real);
        v("tone", self.tone);
        v("rate", self.rate);
        v("blob", self.blob);
        v("inner", self.inner);
        v("point", self.point);
        v("list", self.list);
        v("grid", self.grid);
        v("tags", self.tags);
        v("byName", self.byName);
        v("groups", self.groups);
        v("holes", self.holes);
    }
};

struct Row {
    const char* text;
    // Whether the events alone make the record (else the tree decides, record or failure).
    bool eventsRead;
};

void expectAlike(const std::vector<Row>& rows, const TopLevelKeyFilter& keep = {}) {
    for (const Row& row : rows) {
        EXPECT_EQ(fuzz::recordsDifference<Outer>(row.text, keep), "") << row.text;
        EXPECT_EQ(fuzz::eventsRead<Outer>(row.text, keep), row.eventsRead) << row.text;
    }
}

TEST(EventDecoding, NullsAndRepeatedKeysReadAsTheTreeReadsThem) {
    expectAlike({
        // A null reads as no value: optional absent, defaulted its default, required a failure.
        {R"({"name":"n","small":null,"inner":null,"list":null})", true},
        {R"({"name":"n","flag":null,"core":null})", true},
        {R"({"name":null})", false},
        {R"({"small":1})", false},
        // A repeated key takes its last value, null included, whatever the value's shape.
        {R"({"name":"a","small":1,"small":2,"name":"b"})", true},
        {R"({"name":"n","small":1,"small":null})", true},
        {R"({"name":"n","flag":true,"flag":null})", true},
        {R"({"name":"n","name":null})", false},
        {R"({"name":"n","list":[{"count":1}],"list":[{"count":2}]})", true},
        {R"({"name":"n","list":[{"count":1}],"list":null})", true},
        {R"({"name":"n","inner":{"count":1,"label":"a"},"inner":{"count":2}})", true},
        {R"({"name":"n","core":{"count":1,"label":"a"},"core":{"count":2}})", true},
        {R"({"name":"n","core":{"count":1},"core":null})", true},
        {R"({"name":"n","point":[1,2],"point":[3,4]})", true},
        {R"({"name":"n","tags":["a"],"tags":["b","c"]})", true},
        {R"({"name":"n","numbers":[1,2],"marks":["a"],"numbers":[3],"marks":["b"]})", true},
        // An earlier value the record would refuse is replaced before the tree reads it.
        {R"({"name":"n","small":"x","small":2})", false},
        {R"({"name":"n","list":{},"list":[]})", false},
        {R"({"name":"n","rate":1,"rate":24})", false},
        // A repeated map key keeps its first place and takes its last value; a repeated set element
        // keeps its first place.
        {R"({"name":"n","byName":{"a":{"count":1},"b":{"count":2},"a":{"count":3,"label":"x"}}})", true},
        {R"({"name":"n","byName":{"a":{"count":1,"label":"x"},"a":{"count":2}}})", true},
        {R"({"name":"n","byName":{"a":{"count":1},"a":{}}})", false},
        {R"({"name":"n","byName":{"a":5,"b":{},"a":{"count":1}}})", false},
        {R"({"name":"n","groups":{"a":[3,1,3],"b":[],"a":[2,2,1]}})", true},
        {R"({"name":"n","tags":["b","a","b","c","a"]})", true},
        // Unknown keys are skipped, whatever they hold.
        {R"({"zzz":{"a":[1,{"b":null}]},"name":"n","nmae":1,"inner":{"count":1,"x":[]}})", true},
    });
}

TEST(EventDecoding, ScalarsReadAsTheTreeReadsThem) {
    expectAlike({
        // Whole numbers written as reals, and reals written as whole numbers.
        {R"({"name":"n","small":1.0,"port":65535.0,"real":3})", true},
        {R"({"name":"n","small":-2147483648,"real":-0.0,"core":{"count":-0}})", true},
        // Numbers that do not fit, or are not whole.
        {R"({"name":"n","port":65536})", false},
        {R"({"name":"n","port":-1})", false},
        {R"({"name":"n","small":2147483648})", false},
        {R"({"name":"n","small":1.5})", false},
        {R"({"name":"n","small":1e300})", false},
        {R"({"name":"n","core":{"count":18446744073709551615}})", false},
        {R"({"name":"n","real":1e999})", false},
        // An unknown raw value reads as the fallback case, but fails a strict enumeration; a raw
        // value of the wrong type fails either.
        {R"({"name":"n","tone":"hot","rate":60})", true},
        {R"({"name":"n","rate":30})", false},
        {R"({"name":"n","tone":3})", false},
        {R"({"name":"n","rate":"60"})", false},
        // Bytes as base64.
        {R"({"name":"n","blob":"aGVsbG8="})", true},
        {R"({"name":"n","blob":""})", true},
        {R"({"name":"n","blob":"a"})", false},
        {R"({"name":"n","blob":"!!!!"})", false},
        {R"({"name":"n","blob":[104]})", false},
        // Text in place of other values, and other values in place of text.
        {R"({"name":"n","flag":"true"})", false},
        {R"({"name":5})", false},
        {R"({"name":"n","holes":["a",null,"b"]})", true},
        {R"({"name":"n","holes":["a",1]})", false},
        // What a record mends is mended both ways.
        {R"({"name":"n","inner":{"count":-5},"core":{"count":-1},"list":[{"count":-3}]})", true},
    });
}

TEST(EventDecoding, WrongShapesFailAtEveryLevel) {
    // Each fails both ways, with the same message.
    std::vector<Row> rows;
    for (const char* text : {
             "[]",
             "5",
             R"("n")",
             "null",
             R"({"name":"n","inner":[]})",
             R"({"name":"n","inner":5})",
             R"({"name":"n","core":[{}]})",
             R"({"name":"n","list":{}})",
             R"({"name":"n","list":5})",
             R"({"name":"n","list":[[]]})",
             R"({"name":"n","list":[1]})",
             R"({"name":"n","list":[null]})",
             R"({"name":"n","grid":[[1],{}]})",
             R"({"name":"n","grid":[[1,[2]]]})",
             R"({"name":"n","tags":{}})",
             R"({"name":"n","tags":[{}]})",
             R"({"name":"n","byName":[]})",
             R"({"name":"n","byName":{"a":[]}})",
             R"({"name":"n","groups":{"a":{}}})",
             R"({"name":"n","point":{}})",
             R"({"name":"n","point":[1]})",
             R"({"name":"n","point":[1,[2]]})",
             R"({"name":"n","point":5})",
             // Text that is not JSON, or not only JSON.
             "",
             R"({"name":"n")",
             R"({"name":"n"} x)",
             R"({"name":"n",})",
             R"({"name":"\ud800"})",
         })
        rows.push_back({text, false});
    expectAlike(rows);
}

TEST(EventDecoding, AContainerWhereNoneOfItsKindIsReadIsNotBuiltBeforeTheTreeRefusesIt) {
    // Most of each text is a container the record cannot take. The tree decoder refuses it after
    // all, so the events leave it unbuilt: the whole decode costs about what the tree's alone does,
    // not that twice over.
    std::string entries;
    for (int i = 0; i < 2000; ++i)
        entries += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":[1,2,3]";
    const auto spentBy = [](const auto& decode) {
        DecodingBudget budget(std::numeric_limits<std::size_t>::max());
        EXPECT_THROW(decode(), CodingError);
        return budget.spent();
    };
    for (const std::string& text :
         {R"({"name":"n","list":{)" + entries + "}}", R"({"name":{)" + entries + "}}",
          R"({"name":"n","small":{)" + entries + "}}"}) {
        const std::size_t tree = spentBy([&] { fromTree<Outer>(parseJsonText(text)); });
        const std::size_t events = spentBy([&] { decodeJSONRecords<Outer>(text); });
        EXPECT_LT(events, tree + tree / 10) << text.substr(0, 40);
    }
}

TEST(EventDecoding, AFaultFoundLateIsChargedAsStructure) {
    // The events read a long list before the first value of a key given twice fails them; the
    // tree then decides, and only its records are held.
    std::string text = R"({"name":"n","list":[)";
    for (int item = 0; item < 2000; ++item)
        text += R"({"count":1},)";
    text += R"({"count":2}],"small":"x","small":1})";
    expectAlike({{text.c_str(), false}});
}

TEST(EventDecoding, NestingIsBoundedAlike) {
    auto nested = [](std::size_t depth) {
        // Inside a key the record does not read, so that only the bound refuses it.
        return R"({"name":"n","zzz":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    const std::string deepest = nested(kMaxNestingDepth);
    const std::string tooDeep = nested(kMaxNestingDepth + 1);
    expectAlike({{deepest.c_str(), true}, {tooDeep.c_str(), false}});
}

TEST(EventDecoding, EntriesTheFilterRefusesAreNeitherReadNorCharged) {
    const TopLevelKeyFilter notSmall = [](std::string_view key) { return key != "small"; };
    expectAlike(
        {
            {R"({"name":"n","small":"not a number","inner":{"count":1,"small":1}})", true},
            {R"({"small":{"name":5},"name":"n","small":[1]})", true},
            {R"({"name":"n","inner":{"count":1,"small":"x"}})", true},
        },
        notSmall);
    // Charged alike to the byte: the refused entries cost nothing either way.
    const std::string text = R"({"small":{"name":[1,2,3]},"name":"n","small":"x"})";
    const auto tree = fuzz::outcomeOf([&] { return fromTree<Outer>(parseJsonText(text, notSmall)); });
    const auto events = fuzz::outcomeOf([&] { return readJSONRecords<Outer>(text, notSmall); });
    ASSERT_TRUE(events.record);
    EXPECT_EQ(events.charged, tree.charged);
}

} // namespace
} // namespace tandrel
