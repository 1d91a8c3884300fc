// Keyed coding: one record description gives exact JSON and property-list forms, and outside
// data of the wrong shape fails the record instead of crashing.
#include "model/foundation/coding/Coding.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

enum class Shade { plain, striped, dotted };
enum class Mode { inherit, fit, fill };

} // namespace

template <> struct EnumCoding<Shade> {
    static constexpr std::array cases{std::pair{Shade::plain, std::string_view("plain")},
                                      std::pair{Shade::striped, std::string_view("striped")},
                                      std::pair{Shade::dotted, std::string_view("dotted")}};
    static constexpr Shade fallback = Shade::plain;
};

template <> struct EnumCoding<Mode> {
    static constexpr std::array cases{std::pair{Mode::inherit, -1}, std::pair{Mode::fit, 0},
                                      std::pair{Mode::fill, 1}};
    static constexpr Mode fallback = Mode::fit;
};

namespace {

struct Sample {
    std::optional<Shade> shade;
    std::optional<double> alpha;
    std::optional<Mode> mode;
    std::optional<OrderedSet<std::string>> order;
    std::optional<OrderedMap<std::int64_t>> counts;
    std::optional<Data> blob;
    std::string name;
    bool loop = false;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("shade", self.shade);
        v("alpha", self.alpha);
        v("mode", self.mode);
        v("order", self.order);
        v("counts", self.counts);
        v("blob", self.blob);
        v("name", self.name);
        v("loop", self.loop, false);
    }
};

TEST(Coding, WritesPresentFieldsInFieldOrder) {
    Sample sample{.shade = Shade::striped, .alpha = 0.5, .name = "a"};
    EXPECT_EQ(encodeJSON(sample), R"({"shade":"striped","alpha":0.5,"name":"a","loop":false})");
}

TEST(Coding, ReadsLeniently) {
    // Unknown keys are ignored, null reads as absent, a whole number fills a real field,
    // an unknown raw value reads as the fallback case, a defaulted field may be missing.
    auto sample = decodeJSON<Sample>(R"({"zzz":3,"alpha":1,"shade":"wavy","mode":null,"name":"n"})");
    EXPECT_EQ(sample.alpha, 1.0);
    EXPECT_EQ(sample.shade, Shade::plain);
    EXPECT_FALSE(sample.mode);
    EXPECT_FALSE(sample.loop);

    // A repeated set element is the same set; the element keeps its first place.
    auto repeated = decodeJSON<Sample>(R"({"order":["b","a","b","c"],"name":"n"})");
    EXPECT_EQ(encodeJSON(*repeated.order), R"(["b","a","c"])");
}

TEST(Coding, ReadsFieldsWhateverTheirOrderAmongLookalikesAndRepeats) {
    // The same record in several orders, among unknown keys of its own keys' length and ends, and
    // with repeated keys, whose last value is read.
    const Sample expected{
        .shade = Shade::dotted, .alpha = 0.25, .mode = Mode::fill, .name = "n", .loop = true};
    const char* texts[] = {
        R"({"shade":"dotted","alpha":0.25,"mode":1,"name":"n","loop":true})",
        R"({"loop":true,"name":"n","mode":1,"alpha":0.25,"shade":"dotted"})",
        R"({"mode":1,"sxade":"x","shade":"dotted","alpxa":2,"loop":true,"alpha":0.25,"nxme":"x","name":"n"})",
        R"({"name":"x","alpha":0.5,"shade":"dotted","mode":1,"alpha":0.25,"loop":true,"name":"n"})",
        R"({"blob":null,"order":null,"shade":"dotted","counts":null,"alpha":0.25,"mode":1,"name":"n","loop":true})",
    };
    for (const char* text : texts)
        EXPECT_EQ(encodeJSON(decodeJSON<Sample>(text)), encodeJSON(expected)) << text;
    // A repeated key keeps its first place in the tree.
    EXPECT_EQ(jsonText(parseJsonText(R"({"b":1,"a":[2],"b":{"c":3},"a":4})")), R"({"b":{"c":3},"a":4})");
}

TEST(Coding, WrongShapesFailTheRecord) {
    const char* cases[] = {
        R"({"alpha":"1","name":"n"})",        // string for a number
        R"({"shade":3,"name":"n"})",          // number for a string raw value
        R"({"mode":0.5,"name":"n"})",         // fraction for an integer raw value
        R"({"counts":{"a":"x"},"name":"n"})", // wrong value inside a map
        R"({"alpha":0.5})",                   // required field missing
        R"([1,2])",                           // not a keyed record
        R"({"name":)",                        // not JSON at all
    };
    for (const char* text : cases)
        EXPECT_THROW(decodeJSON<Sample>(text), CodingError) << text;
}

TEST(Coding, BinaryPropertyListsKeepTextAfterANulWhole) {
    Sample sample{.counts =
                      OrderedMap<std::int64_t>{{std::string("a\0b", 3), 1}, {std::string("a\0c", 3), 2}},
                  .name = std::string("Screen\0 left", 12)};
    auto back = decodePlist<Sample>(encodePlist(sample));
    EXPECT_EQ(back.name, sample.name);
    EXPECT_EQ(back.counts, sample.counts);
}

TEST(Coding, PropertyListsRoundTripBothFormats) {
    Sample sample{.shade = Shade::dotted,
                  .alpha = 2,
                  .mode = Mode::inherit,
                  .order = OrderedSet<std::string>{"z", "a", "m"},
                  .counts = OrderedMap<std::int64_t>{{"neg", -5}, {"big", std::int64_t(1) << 40}},
                  .blob = Data{{0, 1, 2, 255}},
                  .name = "Ünïcode",
                  .loop = true};
    for (auto format : {PlistFormat::binary, PlistFormat::xml}) {
        auto bytes = encodePlist(sample, format);
        auto back = decodePlist<Sample>(bytes);
        EXPECT_EQ(encodeJSON(back), encodeJSON(sample));
        EXPECT_TRUE(back.alpha.has_value());
    }
    auto binary = encodePlist(sample);
    EXPECT_EQ(std::string(binary.begin(), binary.begin() + 6), "bplist");
}

TEST(Coding, NullListElementsSurvivePropertyLists) {
    std::vector<std::optional<std::string>> values{"a", std::nullopt, "b"};
    auto back = fromTree<std::vector<std::optional<std::string>>>(
        parsePlist(plistBytes(toTree(values), PlistFormat::binary)));
    EXPECT_EQ(back, values);
}

TEST(Coding, BytesAreBase64InJsonText) {
    Sample sample{.blob = Data{{'h', 'i', '!'}}, .name = "n"};
    auto text = encodeJSON(sample);
    EXPECT_NE(text.find(R"("blob":"aGkh")"), std::string::npos) << text;
    EXPECT_EQ(decodeJSON<Sample>(text).blob, sample.blob);
}

TEST(Coding, GarbageIsNotAPropertyList) {
    std::vector<std::uint8_t> garbage{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3};
    EXPECT_THROW(parsePlist(garbage), CodingError);
    EXPECT_THROW(parsePlist({}), CodingError);
}

} // namespace
} // namespace tandrel

namespace tandrel {
namespace {

TEST(Coding, TextThatIsNotUtf8StillWritesAsJson) {
    // Property lists and peers can carry bytes that are not UTF-8; writing them as JSON must not
    // throw, and bad bytes become U+FFFD.
    Json tree{{"name", std::string("b\xff")}};
    EXPECT_EQ(jsonText(tree), "{\"name\":\"b\xEF\xBF\xBD\"}");
}

} // namespace
} // namespace tandrel
