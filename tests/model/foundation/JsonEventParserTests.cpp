// The fast JSON reader hands on exactly the events and verdict of nlohmann's parser: the same
// texts taken and refused, the same values (a number's bits included), the same exception.
#include "fuzz/JsonEventsDifference.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tandrel {
namespace {

using namespace std::string_literals;

// One input text and whether nlohmann's parser is expected to accept it.
struct Case {
    std::string text;
    bool taken;
};

// Gets the reference parser's event transcript, whose ending "taken" marks acceptance, and checks
// that against the row. It then requires the fast reader's transcript to match it byte for byte,
// so a row checks the verdict and the agreement together.
void expectAlike(const Case& row) {
    // Failures inside expectAlike report the text that caused them.
    SCOPED_TRACE(row.text);
    const std::string parser = fuzz::parsersEvents(row.text);
    EXPECT_EQ(parser.ends_with("taken"), row.taken) << parser;
    EXPECT_EQ(fuzz::fastReadersEvents(row.text), parser);
}

TEST(JsonEventParser, ReadsStructureAndLiteralsAsTheParserDoes) {
    // A NUL after one complete value ends the input, so "[1]\0" is taken, but a NUL inside a value
    // fails. A byte order mark is accepted only as the first three bytes and only before a value.
    // Comments, \f and \v as whitespace, and trailing text are refused. 600 balanced brackets are
    // accepted, while one missing closer fails.
    const Case cases[] = {
        {"{}", true},
        {" \t\r\n[ 1 , [] , {\"a\" : {}} ]\n", true},
        {"{\"a\":1,\"b\":[true,false,null,{\"c\":\"d\"}],\"a\":2}", true},
        {"", false},
        {"  ", false},
        {"[", false},
        {"]", false},
        {"[1,]", false},
        {"[1 2]", false},
        {"[,1]", false},
        {"{\"a\"}", false},
        {"{\"a\" 1}", false},
        {"{\"a\":}", false},
        {"{\"a\":1,}", false},
        {"{,}", false},
        {"{1:2}", false},
        {"{\"a\":1}}", false},
        {"[1]x", false},
        {"\"a\" \"b\"", false},
        {"[1]\0"s, true},
        {"1 \0 trailing bytes"s, true},
        {"[1,\0]"s, false},
        {"\0"s, false},
        {"\f1", false},
        {"\v1", false},
        {"tru", false},
        {"nul", false},
        {"falsey", false},
        {"True", false},
        {"\xEF\xBB\xBF{}", true},
        {"\xEF\xBB\xBF", false},
        {"\xEF\xBB{}", false},
        {" \xEF\xBB\xBF{}", false},
        {"/* note */ 1", false},
        {std::string(600, '[') + std::string(600, ']'), true},
        {std::string(600, '[') + std::string(599, ']'), false},
    };
    for (const Case& row : cases)
        expectAlike(row);
}

TEST(JsonEventParser, ReadsNumbersAsTheParserDoes) {
    // Integers past 64 bits are still taken, and so is underflow to zero (1e-400). Overflow past
    // the largest double (1e309) fails, even inside an array. Leading zeros, a leading plus sign,
    // and a bare or trailing dot fail. -0 and -0.0 must match the parser's exact value.
    const Case cases[] = {
        {"0", true},
        {"-0", true},
        {"-0.0", true},
        {"1.0", true},
        {"0.1", true},
        {"1E-2", true},
        {"1e+2", true},
        {"123456789012345678901234567890", true},
        {"18446744073709551615", true},
        {"18446744073709551616", true},
        {"-9223372036854775808", true},
        {"-9223372036854775809", true},
        {"2.2250738585072011e-308", true},
        {"4e-320", true},
        {"1e-400", true},
        {"-1e-400", true},
        {"1.7976931348623157e308", true},
        {"1e309", false},
        {"-1e309", false},
        {"[1e309]", false},
        {"01", false},
        {"[01]", false},
        {"-", false},
        {"-a", false},
        {"+1", false},
        {"1.", false},
        {".5", false},
        {"1e", false},
        {"1e+", false},
        {"1x", false},
        {"[1.5,-2,3e0]", true},
    };
    for (const Case& row : cases)
        expectAlike(row);
}

TEST(JsonEventParser, ReadsStringsAsTheParserDoes) {
    // Surrogate escapes must come as a high then a low pair: a lone half, or a high half followed
    // by anything else, fails. Raw bytes below 0x20 fail but 0x7F is taken. UTF-8 is checked for
    // overlong forms, encoded surrogates, points past U+10FFFF, bad continuation bytes and
    // truncation. Keys are held to the same rules.
    const Case cases[] = {
        {R"("")", true},
        {R"("a\"b\\c\/d\be\ff\ng\rh\ti")", true},
        {R"("\u0000\u0041\u00e9\u20AC\uD83D\uDE00")", true},
        {R"("\uD800\uDC00\uDBFF\uDFFF")", true},
        {R"("\uD83D")", false},
        {R"("\uDE00")", false},
        {R"("\uD83Dx")", false},
        {R"("\uD83D\u0041")", false},
        {R"("\u12")", false},
        {R"("\u12G4")", false},
        {R"("\x")", false},
        {"\"a\x01\"", false},
        {"\"a\x7F\"", true},
        {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\"", true},
        {"\"\xC0\x80\"", false},
        {"\"\xC1\xBF\"", false},
        {"\"\xE0\x80\x80\"", false},
        // Each lead byte's range of second bytes, at both its ends: overlong forms, surrogates and
        // points past U+10FFFF lie just outside them.
        {"\"\xE0\x9F\xBF\"", false},
        {"\"\xE0\xA0\x80\"", true},
        {"\"\xE1\x80\x80\xEC\xBF\xBF\"", true},
        {"\"\xED\x9F\xBF\"", true},
        {"\"\xEE\x80\x80\xEF\xBF\xBF\"", true},
        {"\"\xF0\x8F\xBF\xBF\"", false},
        {"\"\xF0\x90\x80\x80\"", true},
        {"\"\xF1\x80\x80\x80\xF3\xBF\xBF\xBF\"", true},
        {"\"\xC2\x7F\"", false},
        {"\"\xC2\xC0\"", false},
        {"\"\xE1\xC0\x80\"", false},
        {"\"\xED\xA0\x80\"", false},
        {"\"\xF0\x80\x80\x80\"", false},
        {"\"\xF4\x90\x80\x80\"", false},
        {"\"\xF5\x80\x80\x80\"", false},
        {"\"\x80\"", false},
        {"\"\xE2\x82\"", false},
        {"\"\xE2\x82", false},
        {"\"abc", false},
        {"\"abc\\", false},
        {"{\"k\xC3\xA9y\":\"v\"}", true},
        {"{\"k\x01\":1}", false},
    };
    for (const Case& row : cases)
        expectAlike(row);
}

TEST(JsonEventParser, ReadsTheFuzzersKeptTextsAsTheParserDoes) {
    // The saved fuzzer corpus, found under the TANDREL_TEST_DATA folder; each file is one input
    // text.
    const auto corpus = std::filesystem::path(TANDREL_TEST_DATA) / "corpus" / "fuzz_json_events";
    std::size_t texts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream file(entry.path(), std::ios::binary);
        // The file is read whole in binary mode, so NUL bytes and line endings reach the readers
        // unchanged.
        const std::string text{std::istreambuf_iterator<char>(file), {}};
        SCOPED_TRACE(entry.path().filename().string());
        // An empty difference means the two readers agreed on this text.
        EXPECT_EQ(fuzz::jsonEventsDifference(text), "");
        ++texts;
    }
    // Without this check, an empty corpus folder would pass with nothing compared.
    EXPECT_GT(texts, 0u);
}

} // namespace
} // namespace tandrel
