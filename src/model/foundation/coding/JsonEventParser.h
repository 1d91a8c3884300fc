#pragma once
// A JSON reader that hands a SAX handler the same events, in the same order and with the same
// values, as nlohmann's own parser does, several times faster: it reads from one contiguous text,
// keeps no token text it does not hand on, and reads numbers with std::from_chars. It takes exactly
// the texts that parser takes. Any text it refuses is read again by that parser, with a handler
// that does nothing, so that the error thrown (its kind, position and wording) is the parser's own;
// the handler has by then seen the same events the parser would have given it before the error.
// A handler's own exceptions pass through, and a handler that returns false stops the reading.
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {
namespace json_events {

// A handler that takes every event: what reading with it throws is the parser's verdict alone.
template <class Json> struct Refusal {
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(typename Json::number_integer_t) { return true; }
    bool number_unsigned(typename Json::number_unsigned_t) { return true; }
    bool number_float(typename Json::number_float_t, const typename Json::string_t&) { return true; }
    bool string(typename Json::string_t&) { return true; }
    bool binary(typename Json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_object() { return true; }
    bool end_array() { return true; }
    bool key(typename Json::string_t&) { return true; }
    template <class Error> bool parse_error(std::size_t, const std::string&, const Error& error) {
        throw error;
    }
};

// Throws what nlohmann's parser throws for `text`, which the fast reader refused.
template <class BasicJson> [[noreturn]] void throwParsersError(std::string_view text) {
    Refusal<BasicJson> refusal;
    BasicJson::sax_parse(text.begin(), text.end(), &refusal);
    // Both readers take the same texts; should they ever differ, the text is refused all the same.
    throw BasicJson::parse_error::create(101, text.size(), "syntax error while parsing value", nullptr);
}

// The JSON text grammar, its events handed to the handler.
template <class BasicJson, class Handler> class EventParser {
public:
    using Json = BasicJson;
    using string_t = typename Json::string_t;

    EventParser(std::string_view text, Handler& handler)
        : at_(text.data()), end_(text.data() + text.size()), handler_(handler) {}

    enum class Outcome { done, stopped, refused };

    Outcome run() {
        if (!skipByteOrderMark())
            return Outcome::refused;
        for (;;) {
            // A value.
            skipSpace();
            if (at_ == end_)
                return Outcome::refused;
            bool opened = false;
            const Outcome outcome = *at_ == '{' || *at_ == '[' ? openContainer(opened) : scalar();
            if (outcome != Outcome::done)
                return outcome;
            if (opened)
                continue;
            // After a value: the next entry of the open container, or its end.
            for (;;) {
                skipSpace();
                // The parser takes a NUL byte after the value for the end of the text.
                if (open_.empty())
                    return at_ == end_ || *at_ == '\0' ? Outcome::done : Outcome::refused;
                if (at_ == end_)
                    return Outcome::refused;
                const char next = *at_++;
                if (next == ',') {
                    if (open_.back()) {
                        skipSpace();
                        if (Outcome outcome = keyAndColon(); outcome != Outcome::done)
                            return outcome;
                    }
                    break;
                }
                if (next != (open_.back() ? '}' : ']'))
                    return Outcome::refused;
                const bool object = open_.back();
                open_.pop_back();
                if (!(object ? handler_.end_object() : handler_.end_array()))
                    return Outcome::stopped;
            }
        }
    }

private:
    static Outcome handed(bool goOn) { return goOn ? Outcome::done : Outcome::stopped; }

    // The container opening at `at_`, up to its first value; `opened` unless it is empty.
    Outcome openContainer(bool& opened) {
        const bool object = *at_++ == '{';
        if (!(object ? handler_.start_object(std::size_t(-1)) : handler_.start_array(std::size_t(-1))))
            return Outcome::stopped;
        skipSpace();
        if (at_ != end_ && *at_ == (object ? '}' : ']')) {
            ++at_;
            return handed(object ? handler_.end_object() : handler_.end_array());
        }
        open_.push_back(object);
        opened = true;
        return object ? keyAndColon() : Outcome::done;
    }

    Outcome scalar() {
        switch (*at_) {
        case '"':
            return readString() ? handed(handler_.string(text_)) : Outcome::refused;
        case 't':
            return literal("true") ? handed(handler_.boolean(true)) : Outcome::refused;
        case 'f':
            return literal("false") ? handed(handler_.boolean(false)) : Outcome::refused;
        case 'n':
            return literal("null") ? handed(handler_.null()) : Outcome::refused;
        default:
            return number();
        }
    }

    // False when the text starts as a byte order mark does but is not one.
    bool skipByteOrderMark() {
        if (at_ == end_ || static_cast<unsigned char>(*at_) != 0xEF)
            return true;
        if (end_ - at_ < 3 || static_cast<unsigned char>(at_[1]) != 0xBB ||
            static_cast<unsigned char>(at_[2]) != 0xBF)
            return false;
        at_ += 3;
        return true;
    }

    void skipSpace() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t'))
            ++at_;
    }

    // A key is handed on before its colon is looked for, as the parser does.
    Outcome keyAndColon() {
        if (at_ == end_ || *at_ != '"' || !readString())
            return Outcome::refused;
        if (!handler_.key(text_))
            return Outcome::stopped;
        skipSpace();
        if (at_ == end_ || *at_ != ':')
            return Outcome::refused;
        ++at_;
        return Outcome::done;
    }

    bool literal(std::string_view word) {
        if (std::size_t(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    Outcome number() {
        const char* start = at_;
        const char* p = at_;
        if (p != end_ && *p == '-')
            ++p;
        if (p == end_ || !isDigit(*p))
            return Outcome::refused;
        if (*p++ != '0')
            while (p != end_ && isDigit(*p))
                ++p;
        bool whole = true;
        if (p != end_ && *p == '.') {
            whole = false;
            if (++p == end_ || !isDigit(*p))
                return Outcome::refused;
            while (p != end_ && isDigit(*p))
                ++p;
        }
        if (p != end_ && (*p == 'e' || *p == 'E')) {
            whole = false;
            if (++p != end_ && (*p == '+' || *p == '-'))
                ++p;
            if (p == end_ || !isDigit(*p))
                return Outcome::refused;
            while (p != end_ && isDigit(*p))
                ++p;
        }
        at_ = p;
        if (whole) {
            // A whole number that does not fit its type is read as a floating-point one.
            if (*start == '-') {
                typename Json::number_integer_t value{};
                if (std::from_chars(start, p, value).ec == std::errc{})
                    return handed(handler_.number_integer(value));
            } else {
                typename Json::number_unsigned_t value{};
                if (std::from_chars(start, p, value).ec == std::errc{})
                    return handed(handler_.number_unsigned(value));
            }
        }
        double value = 0;
        if (std::from_chars(start, p, value).ec != std::errc{})
            value = readOutOfRange(start, p);
        // The parser refuses a number too large for a double.
        if (!std::isfinite(value))
            return Outcome::refused;
        text_.assign(start, p);
        return handed(handler_.number_float(value, text_));
    }

    // A number std::from_chars finds out of range, read as strtod reads it (an overflow to
    // infinity, an underflow to zero), whatever the process's locale.
    static double readOutOfRange(const char* start, const char* end) {
        static const locale_t plain = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
        const std::string copy(start, end);
        return ::strtod_l(copy.c_str(), nullptr, plain);
    }

    // Reads the string at `at_` into `text_`; false when the text is not a valid string.
    bool readString() {
        text_.clear();
        const char* p = at_ + 1;
        for (;;) {
            const char* run = p;
            while (p != end_ && plain(*p))
                ++p;
            text_.append(run, p);
            if (p == end_)
                return false;
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"') {
                at_ = p + 1;
                return true;
            }
            if (c == '\\') {
                if (!escape(p))
                    return false;
            } else if (c < 0x20 || !multiByte(p)) {
                return false;
            }
        }
    }

    // Printable ASCII but for the quote and the backslash.
    static bool plain(char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x20 && b < 0x80 && b != '"' && b != '\\';
    }

    // A UTF-8 sequence of two to four bytes at `p`, as the parser checks it; moves past it.
    bool multiByte(const char*& p) {
        struct Form {
            unsigned char firstLead, lastLead, secondLow, secondHigh;
            std::ptrdiff_t length;
        };
        // Overlong forms, surrogates and code points past U+10FFFF have no form.
        static constexpr Form forms[] = {
            {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
            {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
            {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
        };
        const auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p[i]); };
        for (const Form& form : forms) {
            if (byte(0) < form.firstLead || byte(0) > form.lastLead)
                continue;
            if (end_ - p < form.length || byte(1) < form.secondLow || byte(1) > form.secondHigh)
                return false;
            for (std::ptrdiff_t i = 2; i < form.length; ++i)
                if (byte(i) < 0x80 || byte(i) > 0xBF)
                    return false;
            text_.append(p, std::size_t(form.length));
            p += form.length;
            return true;
        }
        return false;
    }

    // The escape at `p` (a backslash); moves past it.
    bool escape(const char*& p) {
        if (end_ - p < 2)
            return false;
        const char kind = p[1];
        p += 2;
        if (kind == 'u')
            return codePoint(p);
        constexpr std::string_view escaped = "\"\\/bfnrt", meant = "\"\\/\b\f\n\r\t";
        const std::size_t at = escaped.find(kind);
        if (at == std::string_view::npos)
            return false;
        text_.push_back(meant[at]);
        return true;
    }

    // Four hex digits at `p`; -1 when they are not.
    int hexQuad(const char* p) const {
        if (end_ - p < 4)
            return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = p[i];
            int digit = 0;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return -1;
            value = value << 4 | digit;
        }
        return value;
    }

    // The code point of a \u escape whose digits start at `p`, a surrogate pair joined.
    bool codePoint(const char*& p) {
        const int first = hexQuad(p);
        if (first < 0)
            return false;
        p += 4;
        std::uint32_t point = std::uint32_t(first);
        if (point >= 0xD800 && point <= 0xDBFF) {
            if (end_ - p < 2 || p[0] != '\\' || p[1] != 'u')
                return false;
            const int second = hexQuad(p + 2);
            if (second < 0xDC00 || second > 0xDFFF)
                return false;
            p += 6;
            point = 0x10000 + ((point - 0xD800) << 10) + (std::uint32_t(second) - 0xDC00);
        } else if (point >= 0xDC00 && point <= 0xDFFF) {
            return false;
        }
        if (point < 0x80) {
            text_.push_back(char(point));
        } else if (point < 0x800) {
            text_.push_back(char(0xC0 | point >> 6));
            text_.push_back(char(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            text_.push_back(char(0xE0 | point >> 12));
            text_.push_back(char(0x80 | (point >> 6 & 0x3F)));
            text_.push_back(char(0x80 | (point & 0x3F)));
        } else {
            text_.push_back(char(0xF0 | point >> 18));
            text_.push_back(char(0x80 | (point >> 12 & 0x3F)));
            text_.push_back(char(0x80 | (point >> 6 & 0x3F)));
            text_.push_back(char(0x80 | (point & 0x3F)));
        }
        return true;
    }

    const char* at_;
    const char* const end_;
    Handler& handler_;
    std::vector<bool> open_; // the open containers, innermost last: true for an object
    string_t text_;          // the last string, key or number read
};

} // namespace json_events

// Reads `text`, handing its events to `handler`; returns false when the handler stopped the
// reading, and throws the parser's own exception for text that is not JSON.
template <class BasicJson, class Handler> bool readJsonEvents(std::string_view text, Handler& handler) {
    using Parser = json_events::EventParser<BasicJson, Handler>;
    switch (Parser(text, handler).run()) {
    case Parser::Outcome::done:
        return true;
    case Parser::Outcome::stopped:
        return false;
    case Parser::Outcome::refused:
        break;
    }
    json_events::throwParsersError<BasicJson>(text);
}

} // namespace tandrel
