#include "model/foundation/coding/PropertyList.h"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace tandrel {
namespace {

constexpr const char* kNullMarker = "$null";

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

plist_t toNode(const Json& tree) {
    switch (tree.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return plist_new_string(kNullMarker);
    case Json::value_t::boolean:
        return plist_new_bool(tree.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
        return plist_new_uint(std::uint64_t(tree.get<std::int64_t>()));
    case Json::value_t::number_unsigned:
        return plist_new_uint(tree.get<std::uint64_t>());
    case Json::value_t::number_float:
        return plist_new_real(tree.get<double>());
    case Json::value_t::string:
        return plist_new_string(tree.get_ref<const std::string&>().c_str());
    case Json::value_t::binary: {
        const auto& bytes = tree.get_binary();
        return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case Json::value_t::array: {
        plist_t array = plist_new_array();
        for (const auto& element : tree) plist_array_append_item(array, toNode(element));
        return array;
    }
    case Json::value_t::object: {
        plist_t dict = plist_new_dict();
        for (const auto& [key, value] : tree.items()) plist_dict_set_item(dict, key.c_str(), toNode(value));
        return dict;
    }
    }
    return plist_new_string(kNullMarker);
}

std::string takeString(char* text) {
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

Json fromNode(plist_t node, int depth) {
    // Nesting is bounded so a hostile file cannot exhaust the stack.
    if (depth > 512) throw CodingError("The property list is nested too deeply.");
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value != 0;
    }
    case PLIST_UINT: {
        // libplist keeps 64-bit integers unsigned; values past INT64_MAX are the negative ones.
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return std::int64_t(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_DATE: {
        std::int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        return double(seconds) + double(microseconds) / 1e6;
    }
    case PLIST_STRING: {
        // By pointer and length: a string with an embedded NUL (UTF-16 in a binary list can hold
        // one) would trip libplist's own check in plist_get_string_val and abort the process.
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        std::string value = text ? std::string(text, length) : std::string();
        if (value == kNullMarker) return nullptr;
        return value;
    }
    case PLIST_KEY: {
        char* text = nullptr;
        plist_get_key_val(node, &text);
        return takeString(text);
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        auto bytes = reinterpret_cast<const std::uint8_t*>(plist_get_data_ptr(node, &length));
        return Json::binary(Json::binary_t(std::vector<std::uint8_t>(bytes, bytes + (bytes ? length : 0))));
    }
    case PLIST_ARRAY: {
        Json out = Json::array();
        std::uint32_t count = plist_array_get_size(node);
        for (std::uint32_t i = 0; i < count; ++i) out.push_back(fromNode(plist_array_get_item(node, i), depth + 1));
        return out;
    }
    case PLIST_DICT: {
        Json out = Json::object();
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            if (!value) {
                std::free(key);
                break;
            }
            std::string name = takeString(key);
            out[name] = fromNode(value, depth + 1);
        }
        std::free(iterator);
        return out;
    }
    case PLIST_UID: {
        std::uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return value;
    }
    default:
        return nullptr;
    }
}

} // namespace

std::vector<std::uint8_t> plistBytes(const Json& tree, PlistFormat format) {
    PlistPtr root(toNode(tree));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    if (format == PlistFormat::binary)
        plist_to_bin(root.get(), &bytes, &length);
    else
        plist_to_xml(root.get(), &bytes, &length);
    std::vector<std::uint8_t> out(bytes, bytes + length);
    std::free(bytes);
    return out;
}

Json parsePlist(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > UINT32_MAX) throw CodingError("The data is not a property list.");
    plist_t root = nullptr;
    const char* text = reinterpret_cast<const char*>(bytes.data());
    if (plist_is_binary(text, std::uint32_t(bytes.size())))
        plist_from_bin(text, std::uint32_t(bytes.size()), &root);
    else
        plist_from_xml(text, std::uint32_t(bytes.size()), &root);
    if (!root) throw CodingError("The data is not a property list.");
    PlistPtr owner(root);
    return fromNode(root, 0);
}

} // namespace tandrel
