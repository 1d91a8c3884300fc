/*
 * Writes one ManyKeys object as JSON, XML plist and binary plist. All three walk the same key
 * sequence through forEachKey, so each format carries the same keys and values in the same order.
 * The binary form builds each object's bytes on its own and passes the list and reference size to
 * assembleBinaryPlist.
 */
#include "support/ManyKeys.h"

#include "support/BinaryPlistAssembly.h"

#include <functional>

namespace tandrel::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Calls `entry(key, value)` for each key written, in order.
void forEachKey(const ManyKeys& keys, const std::function<void(const std::string&, int)>& entry) {
    for (std::size_t i = 0; i < keys.distinct; ++i)
        entry("k" + std::to_string(i), 0);
    // Every repeat writes lastKey, and only the final one carries 1. For example, distinct 3 and
    // repeats 2 give k0 0, k1 0, k2 0, k2 0, k2 1.
    for (std::size_t i = 0; i < keys.repeats; ++i)
        entry(keys.lastKey(), i + 1 == keys.repeats ? 1 : 0);
}

} // namespace

std::string manyKeysJson(const ManyKeys& keys) {
    std::string out = R"({"name":"kept","junk":{)";
    const char* separator = "";
    forEachKey(keys, [&](const std::string& key, int value) {
        out += separator;
        out += '"' + key + "\":" + std::to_string(value);
        separator = ",";
    });
    return out + "}}";
}

std::string manyKeysXmlPlist(const ManyKeys& keys) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>"
                      "<key>name</key><string>kept</string><key>junk</key><dict>";
    forEachKey(keys, [&](const std::string& key, int value) {
        out += "<key>" + key + "</key><integer>" + std::to_string(value) + "</integer>";
    });
    return out + "</dict></dict>\n</plist>\n";
}

std::vector<std::uint8_t> manyKeysBinaryPlist(const ManyKeys& keys) {
    // Objects: 0 the top dictionary, 1 the junk dictionary, 2 "name", 3 "kept", 4 "junk", 5 the
    // integer 0, 6 the integer 1, then one string per distinct key. References and offsets take
    // four bytes each.
    constexpr unsigned kRefSize = 4;
    std::vector<Bytes> objects(7);
    auto string = [](const std::string& text) {
        Bytes out;
        // 0x5 is the binary plist marker for an ASCII string, and the text's bytes follow the
        // counted marker.
        appendCounted(out, 0x5, text.size());
        out.insert(out.end(), text.begin(), text.end());
        return out;
    };
    objects[2] = string("name");
    objects[3] = string("kept");
    objects[4] = string("junk");
    // 0x10 marks a one-byte integer; these two objects are shared by every value in the junk
    // dictionary.
    objects[5] = {0x10, 0x00};
    objects[6] = {0x10, 0x01};
    for (std::size_t i = 0; i < keys.distinct; ++i)
        objects.push_back(string("k" + std::to_string(i)));

    // A two-entry dictionary lists all key references first (2 "name", 4 "junk"), then the values
    // in the same order (3 "kept", 1 the junk dictionary).
    appendCounted(objects[0], 0xD, 2);
    for (std::uint64_t reference : {2, 4, 3, 1})
        appendBigEndian(objects[0], reference, kRefSize);

    Bytes keyReferences, valueReferences;
    std::size_t next = 0;
    forEachKey(keys, [&](const std::string&, int value) {
        // Repeats reuse the last distinct key's string object. For example, with distinct 3, k0 to
        // k2 are objects 7 to 9, and every repeat refers to object 9.
        std::size_t keyObject = 7 + (next < keys.distinct ? next : keys.distinct - 1);
        ++next;
        appendBigEndian(keyReferences, keyObject, kRefSize);
        appendBigEndian(valueReferences, value == 1 ? 6 : 5, kRefSize);
    });
    // The count includes the repeats, so the dictionary holds duplicate key references.
    appendCounted(objects[1], 0xD, keys.distinct + keys.repeats);
    objects[1].insert(objects[1].end(), keyReferences.begin(), keyReferences.end());
    objects[1].insert(objects[1].end(), valueReferences.begin(), valueReferences.end());

    return assembleBinaryPlist(objects, kRefSize);
}

} // namespace tandrel::testing
