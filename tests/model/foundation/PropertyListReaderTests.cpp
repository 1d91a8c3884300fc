// Property lists are read by our own checked readers: whatever libplist writes reads back as the
// same tree, and hostile binary or XML input fails with CodingError, never a crash or a hang.
#include "model/foundation/coding/Coding.h"
#include "model/foundation/coding/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies each character unchanged as one byte.
Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Writes the low `size` bytes of `value`, most significant first. For example, 258 with size 2
// gives 0x01 0x02. A size of 0 writes nothing, because the loop starts at shift -8.
void appendBigEndian(Bytes& out, std::uint64_t value, int size) {
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

// Assembles a binary property list from encoded objects, each referenced by its index, so that a
// test can break exactly one part of it.
struct BinaryList {
    // Encoded objects in index order. A reference inside an object is the index of another entry
    // here, and index i ends up at the i-th offset in the table.
    std::vector<Bytes> objects;
    // Width in bytes of each offset-table entry. It is also written into the trailer.
    int offsetSize = 1;
    // Written into the trailer only. The object bytes carry their own references, so tests that
    // widen references encode them at this width by hand, as `chain` does.
    int referenceSize = 1;
    std::uint64_t top = 0;
    // The three optional fields, when set, overwrite what the trailer or table would otherwise
    // say. The layout of the objects does not move.
    std::optional<std::uint64_t> objectCount;
    std::optional<std::uint64_t> offsetTableOffset;
    std::optional<std::uint64_t> firstOffset;

    // Layout: the "bplist00" signature, the objects back to back, the offset table, then a 32-byte
    // trailer. For example, one object {0x09} sits at offset 8, the table holds the single byte
    // 0x08 at offset 9, and the list is 8 + 1 + 1 + 32 = 42 bytes.
    Bytes bytes() const {
        Bytes out = bytesOf("bplist00");
        std::vector<std::uint64_t> offsets;
        for (const auto& object : objects) {
            offsets.push_back(out.size());
            out.insert(out.end(), object.begin(), object.end());
        }
        // Only object 0's table entry is replaced, after layout, so the entry can point anywhere
        // while the bytes stay put.
        if (firstOffset)
            offsets[0] = *firstOffset;
        std::uint64_t tableOffset = out.size();
        for (auto offset : offsets)
            appendBigEndian(out, offset, offsetSize);
        // The trailer's six leading bytes are zero.
        out.insert(out.end(), 6, 0);
        out.push_back(std::uint8_t(offsetSize));
        out.push_back(std::uint8_t(referenceSize));
        appendBigEndian(out, objectCount.value_or(objects.size()), 8);
        appendBigEndian(out, top, 8);
        appendBigEndian(out, offsetTableOffset.value_or(tableOffset), 8);
        return out;
    }
};

// Compares kinds too: 5 and 5.0 are equal trees to nlohmann, but not to a record reading them.
void expectSameTree(const Json& back, const Json& tree) {
    EXPECT_EQ(back.dump(), tree.dump());
}

// Byte i holds i modulo 256, so `sampleData(256)` holds every byte value exactly once.
Json sampleData(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t(i);
    return Json::binary(Json::binary_t(bytes));
}

TEST(PropertyListReader, WhatLibplistWritesReadsBackInBothFormats) {
    Json manyIntegers = Json::array();
    for (int i = 0; i < 300; ++i)
        manyIntegers.push_back(i * 1000); // past 255 objects: wider references
    Json deep = Json::array({"bottom"});
    for (int i = 0; i < 100; ++i)
        deep = Json::object({{"level", i}, {"inner", deep}});
    const Json trees[] = {
        Json::object(
            {{"name", "Ünïcode 漢字 😀 𝄞"},
             {"list", Json::array({1, -1, std::numeric_limits<std::int64_t>::min(),
                                   std::numeric_limits<std::int64_t>::max(), 255, 65536, 0.1, -2.5e-300,
                                   1e300, 5.0, 0.0, true, false, nullptr, "$null-not"})},
             {"nested", Json::object({{"a", Json::array({Json::object({{"b", Json::array()}})})}})}}),
        Json::object({{"emptyArray", Json::array()},
                      {"emptyDict", Json::object()},
                      {"emptyString", ""},
                      {"emptyData", sampleData(0)},
                      {"", "empty key"}}),
        Json::array({sampleData(256), sampleData(3), std::string(300, 'x'), "<&>\"' \r\n\t\x01"}),
        Json::array({Json::array(), Json::object(), Json::array({Json::array({Json::array()})})}),
        manyIntegers,
        deep,
        "a lone string",
    };
    // Each tree is written by `plistBytes` and read back by `parsePlist`, in both formats. The
    // trace names the tree by its first 80 characters of JSON.
    for (const auto& tree : trees) {
        for (auto format : {PlistFormat::binary, PlistFormat::xml}) {
            SCOPED_TRACE(tree.dump().substr(0, 80) + (format == PlistFormat::xml ? " (xml)" : " (binary)"));
            expectSameTree(parsePlist(plistBytes(tree, format)), tree);
        }
    }
}

// NaN never equals itself, so it is checked with `isnan`; the infinities are compared directly.
TEST(PropertyListReader, SpecialRealsReadBackInBothFormats) {
    Json tree = Json::array({std::nan(""), HUGE_VAL, -HUGE_VAL});
    for (auto format : {PlistFormat::binary, PlistFormat::xml}) {
        Json back = parsePlist(plistBytes(tree, format));
        ASSERT_EQ(back.size(), 3u);
        EXPECT_TRUE(std::isnan(back[0].get<double>()));
        EXPECT_EQ(back[1].get<double>(), HUGE_VAL);
        EXPECT_EQ(back[2].get<double>(), -HUGE_VAL);
    }
}

// The marker's high nibble 0x5 means ASCII string and the low nibble holds the length, so "$null"
// gets marker 0x55. Callers here pass at most five bytes, which fits the nibble.
Bytes ascii(std::string_view text) {
    Bytes out = bytesOf(text);
    out.insert(out.begin(), std::uint8_t(0x50 | text.size()));
    return out;
}

// Marker 0x6 with the count of 16-bit units in the low nibble, then each unit big-endian. For
// example, {0x00E9} gives 0x61 0x00 0xE9.
Bytes utf16(std::initializer_list<std::uint16_t> units) {
    Bytes out{std::uint8_t(0x60 | units.size())};
    for (auto unit : units)
        appendBigEndian(out, unit, 2);
    return out;
}

// The low nibble of an integer, real or date marker is the power of two of its byte count: 0x10 is
// 1 byte, 0x12 is 4, 0x13 is 8 and 0x14 is 16. The cases expect widths under eight bytes to read
// as unsigned and eight-byte values as signed.
TEST(PropertyListReader, BinaryScalarsMapOntoTheTree) {
    struct Case {
        const char* name;
        Bytes object;
        Json expected;
    };
    const Case cases[] = {
        {"one-byte integers are unsigned", {0x10, 0xFF}, 255},
        {"four-byte integers are unsigned", {0x12, 0xFF, 0xFF, 0xFF, 0xFF}, 4294967295},
        {"eight-byte integers are signed", {0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, -2},
        {"sixteen-byte integer past the signed range",
         {0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0},
         std::uint64_t(1) << 63},
        {"sixteen-byte negative integer",
         {0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFB},
         -5},
        {"four-byte real", {0x22, 0x3F, 0xC0, 0, 0}, 1.5},
        {"date is seconds since 2001", {0x33, 0x40, 0x59, 0x20, 0, 0, 0, 0, 0}, 100.5},
        {"UID is unsigned", {0x81, 0x01, 0x02}, std::uint64_t(258)},
        {"null marker", {0x00}, nullptr},
        {"string with an embedded NUL", ascii(std::string_view("a\0b", 3)), std::string("a\0b", 3)},
        {"UTF-16 with a NUL and a pair", utf16({0x0041, 0x0000, 0xD83D, 0xDE00}), std::string("A\0😀", 6)},
        {"lone surrogates become U+FFFD", utf16({0xD83D, 0x0041, 0xDE00}), "\uFFFDA\uFFFD"},
        {"$null reads as null", ascii("$null"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is the list's only object and also its top object.
        expectSameTree(parsePlist(BinaryList{{c.object}}.bytes()), c.expected);
    }
}

// Traced: object 0 is a three-entry dictionary with key references 1, 2, 3 and value references 4,
// 5, 4. Object 4 is a set of references 5 and 6, which reads as [true, the 20 'z'], and object 5
// is true. Object 4 is reused, so two keys share one array.
TEST(PropertyListReader, BinaryContainersWithLongCountsSetsAndOddKeys) {
    // A set reads as an array; a key may hold a NUL or be "$null" and stays a string.
    Bytes longString{0x5F, 0x10, 20};
    longString.insert(longString.end(), 20, 'z');
    auto bytes = BinaryList{
        {{0xD3, 1, 2, 3, 4, 5, 4},
         ascii(std::string_view("k\0ey", 4)),
         ascii("$null"),
         utf16({0x00E9}),
         {0xC2, 5, 6},
         {0x09},
         longString}}.bytes();
    Json back = parsePlist(bytes);
    Json expected = Json::object({{std::string("k\0ey", 4), Json::array({true, std::string(20, 'z')})},
                                  {"$null", true},
                                  {"é", Json::array({true, std::string(20, 'z')})}});
    expectSameTree(back, expected);
}

TEST(PropertyListReader, HostileBinaryListsFailCleanly) {
    // An array of one reference to `true`. `truncated` loses the trailer's last byte.
    auto valid = BinaryList{{{0xA1, 1}, {0x09}}}.bytes();
    auto truncated = valid;
    truncated.pop_back();
    // With `references` 2 each level doubles the expanded tree, so chain(40, 2) would expand to
    // 2^40 leaves although the file holds only 41 objects.
    auto chain = [](int levels, std::uint8_t references) {
        // Each array refers to the next one `references` times.
        BinaryList list;
        list.referenceSize = 2;
        list.offsetSize = 2;
        for (int i = 0; i < levels; ++i) {
            Bytes array{std::uint8_t(0xA0 | references)};
            for (int r = 0; r < references; ++r)
                appendBigEndian(array, i + 1, 2);
            list.objects.push_back(array);
        }
        list.objects.push_back({0x09});
        return list.bytes();
    };
    // One array holds `references` references to a single 10240-byte data object (length 0x2800,
    // as a two-byte integer object). Expanded, 200 references make 2,048,000 bytes and 20 make
    // 204,800, and the size limit lies between these.
    auto sharedData = [](int references) {
        BinaryList list;
        list.referenceSize = 2;
        list.offsetSize = 2;
        Bytes array{0xAF, 0x11};
        appendBigEndian(array, references, 2);
        for (int r = 0; r < references; ++r)
            appendBigEndian(array, 1, 2);
        Bytes data{0x4F, 0x11, 0x28, 0x00};
        data.resize(data.size() + 10240, 0xAB);
        list.objects = {array, data};
        return list.bytes();
    };
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The positional BinaryList fields are objects, offsetSize, referenceSize, top, objectCount,
    // offsetTableOffset and firstOffset. So {..., 1, 1, 0, {}, {}, 200} sets firstOffset to 200,
    // and {..., 1, 1, 0, {}, 5000} sets offsetTableOffset.
    const Case cases[] = {
        {"signature only", bytesOf("bplist00")},
        {"truncated trailer", truncated},
        {"object offset past the table", BinaryList{{{0x09}}, 1, 1, 0, {}, {}, 200}.bytes()},
        {"object offset inside the signature", BinaryList{{{0x09}}, 1, 1, 0, {}, {}, 2}.bytes()},
        {"offset table past the trailer", BinaryList{{{0x09}}, 1, 1, 0, {}, 5000}.bytes()},
        {"offset table at the start", BinaryList{{{0x09}}, 1, 1, 0, {}, 0}.bytes()},
        {"huge object count", BinaryList{{{0x09}}, 1, 1, 0, ~std::uint64_t(0)}.bytes()},
        {"top object out of range", BinaryList{{{0x09}}, 1, 1, 1}.bytes()},
        {"offset size zero", BinaryList{{{0xA1, 1}, {0x09}}, 0}.bytes()},
        {"reference size nine", BinaryList{{{0xA1, 0}, {0x09}}, 1, 9}.bytes()},
        {"object reference out of range", BinaryList{{{0xA1, 7}, {0x09}}}.bytes()},
        {"array contains itself", BinaryList{{{0xA1, 0}}}.bytes()},
        {"arrays contain each other", BinaryList{{{0xA1, 1}, {0xD1, 2, 0}, ascii("k")}}.bytes()},
        {"huge array count",
         BinaryList{{{0xAF, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}}.bytes()},
        {"huge dictionary count", BinaryList{{{0xDF, 0x13, 0x80, 0, 0, 0, 0, 0, 0, 1}}}.bytes()},
        {"huge data length",
         BinaryList{{{0x4F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}}.bytes()},
        {"huge UTF-16 length",
         BinaryList{{{0x6F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}}.bytes()},
        {"malformed length", BinaryList{{{0x5F, 0x22, 0, 0, 0, 0}}}.bytes()},
        {"string runs into the offset table", BinaryList{{{0x55, 'a', 'b'}}}.bytes()},
        {"key that is not a string", BinaryList{{{0xD1, 1, 2}, {0x10, 5}, {0x09}}}.bytes()},
        {"integer past 64 bits",
         BinaryList{{{0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}}}.bytes()},
        {"integer of 32 bytes", BinaryList{{{0x15, 0}}}.bytes()},
        {"real of two bytes", BinaryList{{{0x21, 0, 0}}}.bytes()},
        {"fill byte as a value", BinaryList{{{0x0F}}}.bytes()},
        {"unknown marker", BinaryList{{{0x70}}}.bytes()},
        {"nested past the depth limit", chain(600, 1)},
        {"shared arrays multiplied past the size limit", chain(40, 2)},
        {"shared data multiplied past the size limit", sharedData(200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each input must fail with CodingError. Any other exception fails the test, and so does
        // no exception.
        EXPECT_THROW(parsePlist(c.bytes), CodingError);
    }
    // chain(500, 1) dumps as 500 '[' characters, "true" and 500 ']' characters, giving 1004. For
    // chain(10, 2), an array n levels above the leaves dumps as 2L(n-1)+3 characters with L(1) =
    // 11, so L(10) = 14*512-3 = 7165.
    EXPECT_EQ(parsePlist(chain(500, 1)).dump().size(), 1000u + 4);    // within the depth limit
    EXPECT_EQ(parsePlist(chain(10, 2)).dump().size(), 7u * 1024 - 3); // modest sharing is fine
    EXPECT_EQ(parsePlist(sharedData(20)).size(), 20u);
}

// Each fragment is wrapped in a plist element. CDATA text is kept literally, "$null" as a string
// value reads as null, dates count seconds from 2001-01-01T00:00:00Z (00:01:40 gives 100), base64
// ignores whitespace, and a repeated key keeps its last value.
TEST(PropertyListReader, XmlValuesMapOntoTheTree) {
    struct Case {
        const char* xml;
        Json expected;
    };
    const Case cases[] = {
        {"<string>&lt;&gt;&amp;&quot;&apos;&#65;&#x1F600;</string>", "<>&\"'A😀"},
        {"<string>a<![CDATA[<b>&amp;]]>c</string>", "a<b>&amp;c"},
        {"<string>a<!-- note -->b</string>", "ab"},
        {"<string>  keep\r\n  spaces </string>", "  keep\r\n  spaces "},
        {"<string/>", ""},
        {"<string>$null</string>", nullptr},
        {"<integer>0x1F</integer>", 31},
        {"<integer> -0x10 </integer>", -16},
        {"<integer>+5</integer>", 5},
        {"<integer>-9223372036854775808</integer>", std::numeric_limits<std::int64_t>::min()},
        {"<integer>18446744073709551615</integer>", std::numeric_limits<std::uint64_t>::max()},
        {"<real>5</real>", 5.0},
        {"<real>-2.5e-3</real>", -2.5e-3},
        {"<real>+infinity</real>", HUGE_VAL},
        {"<real>-INF</real>", -HUGE_VAL},
        {"<date>2001-01-01T00:01:40Z</date>", 100.0},
        {"<date>2000-12-31T23:59:59Z</date>", -1.0},
        {"<date>2001-01-02T00:00:00.25Z</date>", 86400.25},
        {"<data>\n\tAAEC\n\t</data>", Json::binary(Json::binary_t(Bytes{0, 1, 2}))},
        {"<data/>", Json::binary(Json::binary_t(Bytes{}))},
        {"<true></true>", true},
        {"<dict/>", Json::object()},
        {"<array/>", Json::array()},
        {"<dict><!-- c --><key>a&amp;b</key> <array><false/></array><key/><dict></dict></dict>",
         Json::object({{"a&b", Json::array({false})}, {"", Json::object()}})},
        {"<dict><key>k</key><integer>1</integer><key>k</key><integer>2</integer></dict>",
         Json::object({{"k", 2}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        std::string document =
            "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">" + std::string(c.xml) + "</plist>\n";
        expectSameTree(parsePlist(bytesOf(document)), c.expected);
    }
}

// Each document must read as true. They cover a byte-order mark with leading spaces, no XML
// declaration, no plist element, a '>' inside a quoted DOCTYPE identifier, and comments on every
// side.
TEST(PropertyListReader, XmlProloguesAndRoots) {
    const char* documents[] = {
        "\xEF\xBB\xBF  <?xml version='1.0' encoding='UTF-8'?><plist version='1.0'><true/></plist>",
        "<plist><true/></plist>",
        "<?xml version=\"1.0\"?><true/>",
        ("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://example.invalid/a>b.dtd\">"
         "<plist version=\"1.0\"><true/></plist>"),
        "<!-- first --><plist><!-- around --><true/><!-- value --></plist><!-- last -->\n",
    };
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        EXPECT_EQ(parsePlist(bytesOf(document)), Json(true));
    }
}

TEST(PropertyListReader, MalformedXmlFailsCleanly) {
    // 600 `<array>` tags, none of them closed.
    std::string deep = "<plist>";
    for (int i = 0; i < 600; ++i)
        deep += "<array>";
    const std::string documents[] = {
        "<plist><array><string>a</array></plist>",
        "<plist><array><string>a</string></plist>",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><string>x</string></dict></plist>",
        "<plist><key>a</key></plist>",
        "<plist><foo/></plist>",
        "<plist><true/><true/></plist>",
        "<plist><true/></plist>trailing",
        "<plist/>",
        "<plist></plist>",
        "<plist><string>unterminated",
        "<plist><string>a<b/></string></plist>",
        "<plist><array>text</array></plist>",
        "<plist><string>&unknown;</string></plist>",
        "<plist><string>&amp</string></plist>",
        "<plist><string>&#0;</string></plist>",
        "<plist><string>&#x110000;</string></plist>",
        "<plist><string>&#xD800;</string></plist>",
        "<plist><string>&#99999999999;</string></plist>",
        "<plist><string>&#x;</string></plist>",
        "<plist><string><![CDATA[open</string></plist>",
        "<plist><!-- open</plist>",
        "<plist><integer/></plist>",
        "<plist><integer>12a</integer></plist>",
        "<plist><integer>99999999999999999999</integer></plist>",
        "<plist><integer>-9223372036854775809</integer></plist>",
        "<plist><real>abc</real></plist>",
        "<plist><real>1e999</real></plist>",
        "<plist><date>2001-02-30T00:00:00Z</date></plist>",
        "<plist><date>2001-01-01 00:00:00</date></plist>",
        "<plist><date>2001-01-01T00:00:-1Z</date></plist>",
        "<plist><data>@@@@</data></plist>",
        "<plist><true>x</true></plist>",
        "<plist version=1.0><true/></plist>",
        "<plist version=\"1.0><true/></plist>",
        "<!DOCTYPE plist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><plist><string>&e;</string></plist>",
        "<!DOCTYPE plist [ unterminated",
        deep,
    };
    for (const auto& document : documents) {
        SCOPED_TRACE(document.substr(0, 100));
        EXPECT_THROW(parsePlist(bytesOf(document)), CodingError);
    }
}

// Input that is neither format fails with this exact message, including a "bplist" signature with
// another version.
TEST(PropertyListReader, OtherBytesAreNotAPropertyList) {
    for (std::string_view text : {"", "hello", "{\"a\":1}", "  <html>", "bplist01"}) {
        try {
            parsePlist(bytesOf(text));
            ADD_FAILURE() << text;
        } catch (const CodingError& error) {
            EXPECT_STREQ(error.what(), "The data is not a property list.") << text;
        }
    }
}

// Reads the whole file as bytes. A file that cannot be opened yields an empty vector.
Bytes readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

// Every kept corpus file must either read or throw CodingError. At least one must read, so that an
// empty or wholly rejected corpus does not pass.
TEST(PropertyListReader, KeptFuzzInputsReadOrFailCleanly) {
    int read = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TANDREL_TEST_DATA "/corpus/fuzz_records")) {
        try {
            parsePlist(readFile(entry.path()));
            ++read;
        } catch (const CodingError&) {
        }
    }
    EXPECT_GT(read, 0);
    // A dictionary key with a NUL once aborted the process; it reads as a key holding the NUL.
    Json tree = parsePlist(readFile(TANDREL_TEST_DATA "/corpus/fuzz_records/regression-key-with-nul.bplist"));
    bool keyWithNul = false;
    // `items()` walks the top dictionary's keys; a single key containing a NUL satisfies the
    // check.
    for (const auto& [key, value] : tree.items())
        keyWithNul |= key.find('\0') != std::string::npos;
    EXPECT_TRUE(keyWithNul);
}

} // namespace
} // namespace tandrel
