#include "model/foundation/coding/PropertyList.h"

#include <nlohmann/json.hpp>

#include "model/foundation/coding/BinaryPlistReader.h"
#include "model/foundation/coding/BinaryPlistWriter.h"
#include "model/foundation/coding/PlistTree.h"
#include "model/foundation/coding/XmlPlistReader.h"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace tandrel {
namespace {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

plist_t toNode(const Json& tree) {
    switch (tree.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return plist_new_string(kPlistNullMarker.data());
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
        for (const auto& element : tree)
            plist_array_append_item(array, toNode(element));
        return array;
    }
    case Json::value_t::object: {
        plist_t dict = plist_new_dict();
        for (const auto& [key, value] : tree.items())
            plist_dict_set_item(dict, key.c_str(), toNode(value));
        return dict;
    }
    }
    return plist_new_string(kPlistNullMarker.data());
}

} // namespace

std::vector<std::uint8_t> plistBytes(const Json& tree, PlistFormat format) {
    // Our own binary writer: libplist's takes strings up to their first NUL, and its time grows
    // with the square of the number of objects.
    if (format == PlistFormat::binary)
        return writeBinaryPlist(tree);
    PlistPtr root(toNode(tree));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &bytes, &length);
    std::vector<std::uint8_t> out(bytes, bytes + length);
    std::free(bytes);
    return out;
}

Json parsePlist(std::span<const std::uint8_t> bytes, const TopLevelKeyFilter& keep) {
    // Read by our own checked readers, never by libplist: its reader aborts the whole process on
    // some hostile input (a key or string with an embedded NUL), and lists arrive from peers.
    if (isBinaryPlist(bytes))
        return readBinaryPlist(bytes, keep);
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (looksLikeXmlPlist(text))
        return readXmlPlist(text);
    throw CodingError("The data is not a property list.");
}

} // namespace tandrel
