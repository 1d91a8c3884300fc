/*
 * Reads an XML property list with a hand-written cursor parser: one reader holds the text and a
 * single position, and every helper either advances that position or throws CodingError through
 * fail, which reports the line reached. read skips the prolog (declarations, comments, document
 * types), accepts a <plist> wrapper or a bare value element, and allows only white space, comments
 * and processing instructions after it. readValue dispatches on the element name and recurses
 * through readDictionary and readArray, checking depth against the nesting limit and charging the
 * decoding budget for each value and key before building it. Scalar text is gathered by readText,
 * which resolves references and CDATA, then parsed by the typed readers.
 */
#include "model/foundation/coding/XmlPlistReader.h"

#include <nlohmann/json.hpp>

#include "model/foundation/coding/DecodingBudget.h"
#include "model/foundation/coding/JsonText.h"
#include "model/foundation/coding/NestingDepth.h"
#include "model/foundation/coding/PlistTree.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <limits>
#include <string>

namespace tandrel {
namespace {

// Removed only at the very start of the text, by both public entry points.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The four XML white-space characters, used between markup and to trim scalar text and base64.
constexpr std::string_view kWhitespace = " \t\r\n";

// Only ASCII letters, digits and these four marks count, so a tag or attribute holding any other
// byte, such as a non-ASCII letter, fails as malformed in readStartTag.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':' || c == '-' || c == '.';
}

// An all-white text gives an empty view; otherwise the span from the first to the last non-white
// character, so " 12\n" gives "12".
std::string_view trimmed(std::string_view text) {
    auto first = text.find_first_not_of(kWhitespace);
    if (first == std::string_view::npos)
        return {};
    // find_last_not_of cannot return npos here, because a non-white character was found above.
    return text.substr(first, text.find_last_not_of(kWhitespace) - first + 1);
}

std::string_view withoutByteOrderMark(std::string_view text) {
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    return text;
}

// The name is a view into the document text, so a Tag is valid only while that text is.
struct Tag {
    std::string_view name;
    bool empty = false; // written <name/>
};

class XmlPlistReader {
public:
    // Only a view is kept, so the caller's text must outlive the reader; readXmlPlist builds and
    // reads in one expression.
    explicit XmlPlistReader(std::string_view text) : text_(text) {}
    Json read();

private:
    [[noreturn]] void fail(std::string_view reason) const;
    bool startsWith(std::string_view prefix) const { return text_.substr(position_).starts_with(prefix); }
    void skipPast(std::string_view terminator, std::string_view what);
    void skipWhitespace();
    void skipMiscellany();
    void skipDocumentType();
    Tag readStartTag();
    void readEndTag(std::string_view name);
    // Skips what may stand between children; true once the element's end tag has been read.
    bool closes(std::string_view element);
    std::string readText(std::string_view element);
    void appendReference(std::string& out);

    Json readValue(const Tag& tag, int depth);
    Json readDictionary(int depth);
    Json readArray(int depth);
    Json readInteger(std::string_view text) const;
    Json readReal(std::string_view text) const;
    Json readDate(std::string_view text) const;
    Json readData(std::string_view text) const;

    std::string_view text_;
    std::size_t position_ = 0;
};

void XmlPlistReader::fail(std::string_view reason) const {
    auto line = 1 + std::count(text_.begin(), text_.begin() + std::min(position_, text_.size()), '\n');
    throw CodingError("The property list is not valid XML: " + std::string(reason) + " (line " +
                      std::to_string(line) + ").");
}

void XmlPlistReader::skipPast(std::string_view terminator, std::string_view what) {
    // On success the position lands just past the terminator; on failure `what` names the
    // construct in the message.
    auto end = text_.find(terminator, position_);
    if (end == std::string_view::npos)
        fail("unterminated " + std::string(what));
    position_ = end + terminator.size();
}

void XmlPlistReader::skipWhitespace() {
    // When only white space remains, find returns npos and the clamp leaves the position at the
    // end.
    position_ = std::min(text_.size(), text_.find_first_not_of(kWhitespace, position_));
}

// White space, comments and processing instructions, which may stand between elements.
void XmlPlistReader::skipMiscellany() {
    // Loops because comments, processing instructions and white space may alternate in any order.
    for (;;) {
        skipWhitespace();
        if (startsWith("<!--"))
            skipPast("-->", "comment");
        else if (startsWith("<?"))
            skipPast("?>", "processing instruction");
        else
            return;
    }
}

// Skipped whole, internal subset included: its declarations are never used, so no entity is ever
// defined, let alone loaded from elsewhere.
void XmlPlistReader::skipDocumentType() {
    // Called only after startsWith("<!DOCTYPE") held, so this steps over that keyword.
    position_ += std::string_view("<!DOCTYPE").size();
    // Depth inside the internal subset; a '>' at positive depth ends a declaration, not the
    // document type.
    int brackets = 0;
    while (position_ < text_.size()) {
        char c = text_[position_];
        // Quoted literals are skipped whole, so a '>' or '[' inside them is not counted; an
        // unclosed quote falls through to the failure below.
        if (c == '"' || c == '\'') {
            auto end = text_.find(c, position_ + 1);
            if (end == std::string_view::npos)
                break;
            position_ = end + 1;
            continue;
        }
        // Comments are skipped whole so that brackets inside them are not counted.
        if (startsWith("<!--")) {
            skipPast("-->", "comment");
            continue;
        }
        ++position_;
        if (c == '[')
            ++brackets;
        if (c == ']')
            --brackets;
        // In <!DOCTYPE plist [ <!ENTITY a 'b'> ]> the first '>' comes at depth 1 and is passed
        // over; ']' brings the depth to 0 and the final '>' ends the scan.
        if (c == '>' && brackets <= 0)
            return;
    }
    fail("unterminated document type");
}

Tag XmlPlistReader::readStartTag() {
    if (position_ >= text_.size())
        fail("the document ends early");
    if (text_[position_] != '<')
        fail("unexpected text");
    if (startsWith("</"))
        fail("unexpected end tag");
    if (startsWith("<![CDATA["))
        fail("CDATA outside a string");
    // Steps past '<'; the name then runs over name characters only.
    auto nameStart = ++position_;
    while (position_ < text_.size() && isNameChar(text_[position_]))
        ++position_;
    Tag tag{text_.substr(nameStart, position_ - nameStart)};
    if (tag.name.empty())
        fail("malformed tag");
    for (;;) {
        skipWhitespace();
        if (startsWith("/>")) {
            position_ += 2;
            tag.empty = true;
            return tag;
        }
        if (startsWith(">")) {
            ++position_;
            return tag;
        }
        // An attribute, such as the version of <plist>: checked for form, otherwise unused.
        auto attributeStart = position_;
        while (position_ < text_.size() && isNameChar(text_[position_]))
            ++position_;
        if (position_ == attributeStart)
            fail("malformed tag <" + std::string(tag.name) + ">");
        skipWhitespace();
        if (!startsWith("="))
            fail("an attribute has no value");
        ++position_;
        skipWhitespace();
        if (!startsWith("\"") && !startsWith("'"))
            fail("an attribute value is not quoted");
        // The value must close with the same kind of quote that opened it and may not contain '<'.
        auto end = text_.find(text_[position_], position_ + 1);
        if (end == std::string_view::npos ||
            text_.substr(position_, end - position_).find('<') != std::string_view::npos)
            fail("unterminated attribute value");
        position_ = end + 1;
    }
}

void XmlPlistReader::readEndTag(std::string_view name) {
    // The name is matched as a prefix and must then be followed only by white space and '>', so
    // "</dictionary>" fails on the character after "dict".
    if (!startsWith("</") || !text_.substr(position_ + 2).starts_with(name))
        fail("expected </" + std::string(name) + ">");
    position_ += 2 + name.size();
    skipWhitespace();
    if (!startsWith(">"))
        fail("expected </" + std::string(name) + ">");
    ++position_;
}

// Character data up to the element's end tag: references resolved, CDATA taken as written,
// comments dropped. Line ends are kept as written, so what the writer stored reads back unchanged.
std::string XmlPlistReader::readText(std::string_view element) {
    std::string out;
    for (;;) {
        // Plain runs are appended whole; each pass then handles the reference or markup at the
        // stop.
        auto stop = text_.find_first_of("<&", position_);
        if (stop == std::string_view::npos)
            fail("unterminated <" + std::string(element) + ">");
        out.append(text_.substr(position_, stop - position_));
        position_ = stop;
        if (text_[stop] == '&') {
            appendReference(out);
        } else if (startsWith("<![CDATA[")) {
            auto start = position_ + std::string_view("<![CDATA[").size();
            skipPast("]]>", "CDATA section");
            // The position now lies past "]]>", so subtracting 3 finds the section's end; its
            // content is kept verbatim, '&' and '<' included.
            out.append(text_.substr(start, position_ - 3 - start));
        } else if (startsWith("<!--")) {
            skipPast("-->", "comment");
        } else if (startsWith("</")) {
            readEndTag(element);
            return out;
        } else {
            // Any nested element, such as <b> inside <string>, fails: these elements hold text
            // only.
            fail("unexpected element inside <" + std::string(element) + ">");
        }
    }
}

void XmlPlistReader::appendReference(std::string& out) {
    // The longest reference, "&#x10FFFF;", is ten characters; leading zeros aside, none is longer.
    auto length = text_.substr(position_, 16).find(';');
    if (length == std::string_view::npos)
        fail("malformed character reference");
    // The name lies between '&' and ';', and the position moves past the ';'.
    auto name = text_.substr(position_ + 1, length - 1);
    position_ += length + 1;
    // The five predefined entities are tried first, so "&amp;" yields '&'.
    static constexpr std::pair<std::string_view, char> predefined[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (auto [entity, character] : predefined) {
        if (name == entity) {
            out += character;
            return;
        }
    }
    if (!name.starts_with('#'))
        fail("unknown entity &" + std::string(name) + ";");
    int base = 10;
    name.remove_prefix(1);
    // Only a lowercase 'x' marks hexadecimal: "&#x41;" reads base 16, while "&#X41;" stops
    // from_chars at 'X' and fails.
    if (name.starts_with('x')) {
        base = 16;
        name.remove_prefix(1);
    }
    std::uint32_t codePoint = 0;
    auto [rest, error] = std::from_chars(name.data(), name.data() + name.size(), codePoint, base);
    // The empty check catches "&#;" and "&#x;", and the end check catches trailing junk such as
    // "&#65a;".
    if (name.empty() || error != std::errc() || rest != name.data() + name.size())
        fail("malformed character reference");
    // Zero, values past the Unicode range and surrogates are refused, so "&#xD800;" fails.
    if (codePoint == 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint < 0xE000))
        fail("a character reference names no Unicode character");
    appendUtf8(out, codePoint);
}

Json XmlPlistReader::read() {
    for (;;) {
        // Several document types may appear, each among comments and processing instructions.
        skipMiscellany();
        if (!startsWith("<!DOCTYPE"))
            break;
        skipDocumentType();
    }
    Tag root = readStartTag();
    Json out;
    // Inside the wrapper exactly one value may stand, surrounded only by miscellany; a bare root
    // element is read as the value itself.
    if (root.name == "plist") {
        if (root.empty)
            fail("the property list is empty");
        skipMiscellany();
        // Depth starts at 0 in both forms, so the wrapper does not count toward nesting.
        out = readValue(readStartTag(), 0);
        skipMiscellany();
        readEndTag("plist");
    } else {
        out = readValue(root, 0);
    }
    skipMiscellany();
    // Anything left, such as a second value, fails the whole list.
    if (position_ != text_.size())
        fail("content after the property list");
    return out;
}

Json XmlPlistReader::readValue(const Tag& tag, int depth) {
    // The budget is charged before any content is read, so a flood of empty elements is stopped
    // early too.
    spendDecodingBudget(kDecodedTreeNodeBytes);
    const auto& name = tag.name;
    // Only containers are checked: the outermost dict checks depth 1, and a scalar at the limit is
    // still accepted.
    if (name == "dict" || name == "array")
        checkNestingDepth(std::size_t(depth) + 1);
    if (name == "dict") {
        spendDecodingBudget(kDecodedObjectBytes);
        return tag.empty ? Json::object() : readDictionary(depth);
    }
    if (name == "array")
        return tag.empty ? Json::array() : readArray(depth);
    if (name == "string") {
        // <string/> reads as the empty string; string text is not trimmed.
        std::string text = tag.empty ? std::string() : readText(name);
        spendDecodingBudget(kDecodedStringBytes + decodedTextBytes(text.size()));
        return plistStringValue(std::move(text));
    }
    if (name == "data") {
        spendDecodingBudget(kDecodedStringBytes);
        // Only the fixed string cost is charged here, before decoding.
        return readData(tag.empty ? std::string() : readText(name));
    }
    if (name == "true" || name == "false") {
        // <true/>, <true></true> and <true> </true> are all accepted; any other content fails.
        if (!tag.empty && !trimmed(readText(name)).empty())
            fail("<" + std::string(name) + "> has content");
        return name == "true";
    }
    // A <key> is valid only where readDictionary expects it.
    if (name == "key")
        fail("a key outside a dictionary");
    // The remaining kinds share readText and then trimming, so white space around numbers and
    // dates is allowed, unlike in strings.
    std::string text = tag.empty ? std::string() : readText(name);
    if (name == "integer")
        return readInteger(trimmed(text));
    if (name == "real")
        return readReal(trimmed(text));
    if (name == "date")
        return readDate(trimmed(text));
    fail("unknown element <" + std::string(name) + ">");
}

bool XmlPlistReader::closes(std::string_view element) {
    // Any end tag found here is taken as this element's end; readEndTag fails when the name
    // differs.
    skipMiscellany();
    if (!startsWith("</"))
        return false;
    readEndTag(element);
    return true;
}

Json XmlPlistReader::readDictionary(int depth) {
    Json out = Json::object();
    while (!closes("dict")) {
        // Children alternate strictly: a <key> and then exactly one value element.
        Tag key = readStartTag();
        if (key.name != "key")
            fail("a dictionary value has no key");
        std::string name = key.empty ? std::string() : readText("key");
        // <key/> gives the empty key.
        spendDecodingBudget(kDecodedTreeNodeBytes + decodedTextBytes(name.size()));
        skipMiscellany();
        // A key directly followed by the dictionary's end tag has no value.
        if (startsWith("</"))
            fail("the key \"" + name + "\" has no value");
        // A repeated key is assigned again, so its last value stays.
        out[std::move(name)] = readValue(readStartTag(), depth + 1);
    }
    return out;
}

Json XmlPlistReader::readArray(int depth) {
    Json out = Json::array();
    while (!closes("array"))
        out.push_back(readValue(readStartTag(), depth + 1));
    return out;
}

// Decimal with an optional sign, or hexadecimal after "0x". Values past the signed range that fit
// 64 unsigned bits stay unsigned.
Json XmlPlistReader::readInteger(std::string_view text) const {
    // The sign is stripped and the magnitude parsed unsigned, which from_chars requires to have no
    // sign.
    bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // "-", "0x" and "+" leave nothing to parse and fail here; a leftover sign such as in "+-5"
    // stops from_chars at once.
    if (text.empty() || rest != text.data() + text.size())
        fail("malformed <integer>");
    constexpr auto largest = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    // An overflowing magnitude still consumes all digits, so it reaches this range check rather
    // than the form check; a negative may reach 2^63.
    if (error != std::errc() || (negative && magnitude > largest + 1))
        fail("<integer> out of range");
    if (negative)
        return std::int64_t(0 - magnitude);
    if (magnitude <= largest)
        return std::int64_t(magnitude);
    // For example, 18446744073709551615 stays unsigned.
    return magnitude;
}

// Besides decimal forms, the spellings writers use for the special values: nan, inf, infinity,
// with an optional sign, in any case.
Json XmlPlistReader::readReal(std::string_view text) const {
    // from_chars accepts a leading '-' but not '+', so '+' is dropped here.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    double value = 0;
    // The default general format takes fixed and scientific forms as well as nan, inf and infinity
    // in any case.
    auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || rest != text.data() + text.size())
        fail("malformed <real>");
    // A value such as "1e999" parses fully but reports out of range.
    if (error != std::errc())
        fail("<real> out of range");
    return value;
}

// ISO 8601 in UTC ("2001-01-01T00:00:00Z", fractions of a second allowed), read as seconds since
// 2001-01-01.
Json XmlPlistReader::readDate(std::string_view text) const {
    // A field must span exactly `digits` characters and begin with a digit; the digit test stops
    // int parsing from accepting a field such as "-1".
    auto number = [&](std::size_t offset, std::size_t digits) {
        int value = 0;
        auto field = text.substr(offset, digits);
        auto [rest, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        if (field.size() != digits || error != std::errc() || rest != field.data() + field.size() ||
            !std::isdigit(static_cast<unsigned char>(field.front())))
            fail("malformed <date>");
        return value;
    };
    // Separators sit at fixed offsets, so the shortest accepted form, with no fraction, has 20
    // characters.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text.back() != 'Z')
        fail("malformed <date>");
    using namespace std::chrono;
    year_month_day date{year(number(0, 4)), month(unsigned(number(5, 2))), day(unsigned(number(8, 2)))};
    int hours = number(11, 2), minutes = number(14, 2), seconds = number(17, 2);
    // date.ok() refuses days such as February 30; a seconds value of 60 is accepted.
    if (!date.ok() || hours > 23 || minutes > 59 || seconds > 60)
        fail("malformed <date>");
    double fraction = 0;
    // The text between the seconds and the 'Z', empty when there is no fraction.
    auto rest = text.substr(19, text.size() - 20);
    if (!rest.empty()) {
        if (rest.front() != '.' || rest.size() < 2 ||
            rest.find_first_not_of("0123456789", 1) != std::string_view::npos)
            fail("malformed <date>");
        // Prefixing "0" lets ".25" parse as 0.25; the digits were already checked, so the parse
        // result is not inspected.
        std::string decimal = "0" + std::string(rest);
        std::from_chars(decimal.data(), decimal.data() + decimal.size(), fraction);
    }
    constexpr sys_days reference = year(2001) / January / 1;
    // Dates before the reference give negative days: 2000-12-31T00:00:00Z reads as -86400.
    auto days = (sys_days(date) - reference).count();
    // For 2001-01-02T00:00:01.5Z: 1 day gives 86400, plus 1 second and 0.5 gives 86401.5.
    return double(days) * 86400 + hours * 3600 + minutes * 60 + seconds + fraction;
}

Json XmlPlistReader::readData(std::string_view text) const {
    std::string packed;
    // All white space is removed first, so base64 wrapped across indented lines decodes.
    for (char c : text)
        if (kWhitespace.find(c) == std::string_view::npos)
            packed += c;
    try {
        return Json::binary(Json::binary_t(base64Decode(packed)));
    } catch (const CodingError&) {
        // The decoder's error is replaced by a reader failure, which reports the line.
        fail("<data> is not base64");
    }
}

} // namespace

bool looksLikeXmlPlist(std::string_view text) {
    // The mark is removed before white space, so white space ahead of a mark makes the test fail.
    text = withoutByteOrderMark(text);
    // The clamp guards against npos: an all-white text becomes empty and gives false.
    text.remove_prefix(std::min(text.size(), text.find_first_not_of(kWhitespace)));
    return text.starts_with("<?xml") || text.starts_with("<plist") || text.starts_with("<!DOCTYPE") ||
           text.starts_with("<!--");
}

Json readXmlPlist(std::string_view text) {
    // Positions and reported lines count from after the byte-order mark.
    return XmlPlistReader(withoutByteOrderMark(text)).read();
}

} // namespace tandrel
