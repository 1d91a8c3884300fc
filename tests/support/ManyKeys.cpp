#include "support/ManyKeys.h"

#include <functional>

namespace tandrel::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Calls `entry(key, value)` for each key written, in order.
void forEachKey(const ManyKeys& keys, const std::function<void(const std::string&, int)>& entry) {
    for (std::size_t i = 0; i < keys.distinct; ++i)
        entry("k" + std::to_string(i), 0);
    for (std::size_t i = 0; i < keys.repeats; ++i)
        entry(keys.lastKey(), i + 1 == keys.repeats ? 1 : 0);
}

void appendBigEndian(Bytes& out, std::uint64_t value, unsigned size) {
    for (unsigned shift = size * 8; shift > 0; shift -= 8)
        out.push_back(std::uint8_t(value >> (shift - 8)));
}

// A marker with a count: in its low four bits, or after it as a four-byte integer object.
void appendCounted(Bytes& out, std::uint8_t kind, std::uint64_t count) {
    if (count < 15) {
        out.push_back(std::uint8_t(kind << 4 | count));
        return;
    }
    out.push_back(std::uint8_t(kind << 4 | 0xF));
    out.push_back(0x12);
    appendBigEndian(out, count, 4);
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
        appendCounted(out, 0x5, text.size());
        out.insert(out.end(), text.begin(), text.end());
        return out;
    };
    objects[2] = string("name");
    objects[3] = string("kept");
    objects[4] = string("junk");
    objects[5] = {0x10, 0x00};
    objects[6] = {0x10, 0x01};
    for (std::size_t i = 0; i < keys.distinct; ++i)
        objects.push_back(string("k" + std::to_string(i)));

    appendCounted(objects[0], 0xD, 2);
    for (std::uint64_t reference : {2, 4, 3, 1})
        appendBigEndian(objects[0], reference, kRefSize);

    Bytes keyReferences, valueReferences;
    std::size_t next = 0;
    forEachKey(keys, [&](const std::string&, int value) {
        std::size_t keyObject = 7 + (next < keys.distinct ? next : keys.distinct - 1);
        ++next;
        appendBigEndian(keyReferences, keyObject, kRefSize);
        appendBigEndian(valueReferences, value == 1 ? 6 : 5, kRefSize);
    });
    appendCounted(objects[1], 0xD, keys.distinct + keys.repeats);
    objects[1].insert(objects[1].end(), keyReferences.begin(), keyReferences.end());
    objects[1].insert(objects[1].end(), valueReferences.begin(), valueReferences.end());

    Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    Bytes offsets;
    for (const Bytes& object : objects) {
        appendBigEndian(offsets, out.size(), 4);
        out.insert(out.end(), object.begin(), object.end());
    }
    const std::uint64_t offsetTable = out.size();
    out.insert(out.end(), offsets.begin(), offsets.end());
    out.insert(out.end(), 6, 0);
    out.push_back(4);        // offset size
    out.push_back(kRefSize); // reference size
    appendBigEndian(out, objects.size(), 8);
    appendBigEndian(out, 0, 8); // the top object
    appendBigEndian(out, offsetTable, 8);
    return out;
}

} // namespace tandrel::testing
