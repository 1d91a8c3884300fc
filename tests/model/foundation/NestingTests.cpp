// Deeply nested input: every tree reader refuses containers nested past one bound with CodingError
// (a crash or a stall before), reads what lies within it, and building a tree never copies what
// it has already built.
#include "model/foundation/coding/Coding.h"
#include "model/foundation/coding/NestingDepth.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tandrel {
namespace {

enum class Shape { arrays, objects };

// `depth` containers, each holding the next; the innermost holds 1. Objects repeat their key with
// a value that is overwritten, so that the last value must win at every level.
Json nested(Shape shape, std::size_t depth) {
    Json tree = 1;
    for (std::size_t i = 0; i < depth; ++i) {
        Json outer = shape == Shape::arrays ? Json::array() : Json::object();
        if (shape == Shape::arrays) {
            outer.push_back(std::move(tree));
        } else {
            outer["a"] = "overwritten";
            outer["a"] = std::move(tree);
            outer["b"] = 1;
        }
        tree = std::move(outer);
    }
    return tree;
}

// The same as text, written directly: the writers recurse, so they cannot make the deepest inputs.
std::string nestedJsonText(Shape shape, std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += shape == Shape::arrays ? "[" : R"({"a":"overwritten","a":)";
    text += "1";
    for (std::size_t i = 0; i < depth; ++i)
        text += shape == Shape::arrays ? "]" : R"(,"b":1})";
    return text;
}

struct Reader {
    const char* name;
    std::function<Json(Shape, std::size_t)> read;
};

const Reader kReaders[] = {
    {"JSON text", [](Shape shape, std::size_t depth) { return parseJsonText(nestedJsonText(shape, depth)); }},
    {"JSON text, filtered",
     [](Shape shape, std::size_t depth) {
         return parseJsonText(nestedJsonText(shape, depth), [](std::string_view) { return true; });
     }},
    {"XML property list",
     [](Shape shape, std::size_t depth) {
         return parsePlist(plistBytes(nested(shape, depth), PlistFormat::xml));
     }},
    {"binary property list",
     [](Shape shape, std::size_t depth) {
         return parsePlist(plistBytes(nested(shape, depth), PlistFormat::binary));
     }},
};

TEST(Nesting, EveryReaderReadsToTheBoundAndRefusesOneLevelPastIt) {
    for (const Reader& reader : kReaders) {
        for (Shape shape : {Shape::arrays, Shape::objects}) {
            SCOPED_TRACE(std::string(reader.name) + (shape == Shape::arrays ? ", arrays" : ", objects"));
            Json tree = reader.read(shape, kMaxNestingDepth);
            EXPECT_EQ(tree.dump(), nested(shape, kMaxNestingDepth).dump());
            EXPECT_THROW(reader.read(shape, kMaxNestingDepth + 1), CodingError);
        }
    }
}

TEST(Nesting, InputFarPastTheBoundIsRefusedInEveryTextForm) {
    constexpr std::size_t depth = 100'000;
    for (Shape shape : {Shape::arrays, Shape::objects}) {
        EXPECT_THROW(parseJsonText(nestedJsonText(shape, depth)), CodingError);
        // Entries a filter skips unbuilt are held to the same bound.
        EXPECT_THROW(parseJsonText(R"({"zz":)" + nestedJsonText(shape, depth) + R"(,"a":1})",
                                   [](std::string_view key) { return key == "a"; }),
                     CodingError);
    }
    std::string xml = "<plist>";
    for (std::size_t i = 0; i < depth; ++i)
        xml += "<dict><key>a</key>";
    EXPECT_THROW(parsePlist(std::vector<std::uint8_t>(xml.begin(), xml.end())), CodingError);
}

// Counts the copies made of it; moving is not counted.
struct CopyCounted {
    static inline int copies = 0;
    CopyCounted() = default;
    CopyCounted(const CopyCounted&) { ++copies; }
    CopyCounted(CopyCounted&&) noexcept = default;
    CopyCounted& operator=(const CopyCounted&) {
        ++copies;
        return *this;
    }
    CopyCounted& operator=(CopyCounted&&) noexcept = default;
};

TEST(Nesting, AGrowingObjectMovesItsValuesRatherThanCopyingThem) {
    IndexedObject<std::string, CopyCounted> object;
    CopyCounted::copies = 0;
    for (int i = 0; i < 1000; ++i)
        object["k" + std::to_string(i)];
    object.reserve(5000);
    EXPECT_EQ(CopyCounted::copies, 0);
    ASSERT_EQ(object.size(), 1000u);
    EXPECT_EQ(object.find("k999"), object.begin() + 999);

    IndexedObject<std::string, CopyCounted> copy = object;
    EXPECT_EQ(CopyCounted::copies, 1000); // an explicit copy still copies
}

} // namespace
} // namespace tandrel
