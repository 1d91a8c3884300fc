#pragma once
// The events the fast JSON reader hands a handler, set against those nlohmann's own parser hands
// it for the same text: each event written out exactly (a number's bits included), then the
// verdict (taken, or the exception's id and wording). Shared by the differential fuzzer and the
// tests that replay its cases.
#include "model/foundation/coding/Json.h"
#include "model/foundation/coding/JsonEventParser.h"

#include <nlohmann/json.hpp>

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace tandrel::fuzz {

class EventLog {
public:
    bool null() { return add("n"); }
    bool boolean(bool flag) { return add(flag ? "t" : "f"); }
    bool number_integer(Json::number_integer_t number) { return add("i" + std::to_string(number)); }
    bool number_unsigned(Json::number_unsigned_t number) { return add("u" + std::to_string(number)); }
    bool number_float(Json::number_float_t number, const Json::string_t&) {
        return add("d" + std::to_string(std::bit_cast<std::uint64_t>(number)));
    }
    bool string(Json::string_t& text) { return add("s" + std::to_string(text.size()) + ":" + text); }
    bool binary(Json::binary_t&) { return add("binary"); }
    bool start_object(std::size_t) { return add("{"); }
    bool start_array(std::size_t) { return add("["); }
    bool end_object() { return add("}"); }
    bool end_array() { return add("]"); }
    bool key(Json::string_t& key) { return add("k" + std::to_string(key.size()) + ":" + key); }
    template <class Error> bool parse_error(std::size_t, const std::string&, const Error& error) {
        throw error;
    }
    std::string text;

private:
    bool add(const std::string& event) {
        text += event;
        text += ';';
        return true;
    }
};

template <class Read> std::string eventsOf(Read read) {
    EventLog log;
    try {
        read(log);
        log.text += "taken";
    } catch (const Json::exception& error) {
        log.text += "refused " + std::to_string(error.id) + ": " + error.what();
    }
    return log.text;
}

inline std::string parsersEvents(std::string_view text) {
    return eventsOf([&](EventLog& log) { Json::sax_parse(text.begin(), text.end(), &log); });
}

inline std::string fastReadersEvents(std::string_view text) {
    return eventsOf([&](EventLog& log) { readJsonEvents<Json>(text, log); });
}

// Empty when both readers hand on the same events and verdict.
inline std::string jsonEventsDifference(std::string_view text) {
    const std::string parser = parsersEvents(text);
    const std::string fast = fastReadersEvents(text);
    if (parser == fast)
        return {};
    return "the parser: " + parser + "\nthe fast reader: " + fast;
}

} // namespace tandrel::fuzz
