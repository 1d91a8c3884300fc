/*
 * Builds deterministic sample payloads for the compression tests. The screen-state document is
 * grown one screen at a time from a fixed-seed generator until an estimate of its serialized size
 * reaches the target. It is then emitted either as compact JSON or, through a recursive
 * JSON-to-plist conversion, as a binary property list with its 6-byte prefix dropped. Seeded
 * random bytes and a mostly repeating phrase cover the incompressible and highly compressible
 * extremes.
 */
#include "SamplePayloads.h"

#include <nlohmann/json.hpp>
#include <plist/plist.h>
#include <random>
#include <string>

namespace tandrel::samples {
namespace {

// Every value is drawn from the caller's generator in the order the fields are listed, so
// reordering or adding a draw changes this layer and every later one.
nlohmann::json makeLayer(std::mt19937& random, int index) {
    static const char* const kinds[] = {"video", "image", "ndi", "capture", "web"};
    static const char* const blends[] = {"normal", "add", "multiply", "screen"};
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The media number is drawn once so both mentions in the URL agree, for example
    // "/media/4711/clip-4711.mov".
    const auto media = std::to_string(random() % 100000);
    return {
        {"identifier", "L" + std::to_string(random() % 1000000)},
        {"kind", kinds[random() % 5]},
        {"name", "Layer " + std::to_string(index)},
        {"url", "http://192.168.1." + std::to_string(random() % 250) + ":48184/media/" + media + "/clip-" +
                    media + ".mov"},
        {"frame",
         {{"x", unit(random) * 1920}, {"y", unit(random) * 1080}, {"width", 1920}, {"height", 1080}}},
        {"opacity", unit(random)},
        {"blending", blends[random() % 4]},
        {"playing", random() % 2 == 0},
        {"loop", true},
        {"volume", 1.0},
        {"startTime", unit(random) * 60},
        {"duration", 10 + unit(random) * 300},
    };
}

// Each screen holds 4 slides of 3 layers. The loop stops once the running estimate reaches
// targetSize, so the result overshoots by up to one screen. A target no larger than the empty
// state's dump yields no screens at all.
nlohmann::json screenState(std::size_t targetSize) {
    // A fixed seed makes equal targetSize values give byte-identical documents on every run.
    std::mt19937 random(20240607);
    nlohmann::json state = {{"realm", 4711}, {"clock", 123456789}, {"screens", nlohmann::json::object()}};
    std::size_t size = state.dump().size();
    for (int screen = 0; size < targetSize; ++screen) {
        nlohmann::json slides = nlohmann::json::array();
        for (int slide = 0; slide < 4; ++slide) {
            nlohmann::json layers = nlohmann::json::array();
            for (int layer = 0; layer < 3; ++layer)
                layers.push_back(makeLayer(random, layer));
            slides.push_back({{"identifier", "S" + std::to_string(random() % 1000000)},
                              {"name", "Slide " + std::to_string(slide)},
                              {"layers", layers}});
        }
        nlohmann::json entry = {
            {"brightness", 1.0}, {"saturation", 1.0}, {"gamma", {0.0, 0.25, 0.5, 0.75, 1.0}},
            {"currentSlide", 2}, {"slides", slides},
        };
        // The entry's own dump plus 12 more bytes of allowance for its key and punctuation. The
        // running size is therefore an estimate, not the exact final length.
        size += entry.dump().size() + 12;
        state["screens"]["Mac#" + std::to_string(screen + 1)] = std::move(entry);
    }
    return state;
}

// Returns a new node owned by the caller. Children are handed to their parent dict or array, so
// freeing the root frees the whole tree.
plist_t toPropertyList(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        plist_t dict = plist_new_dict();
        for (const auto& [key, item] : value.items())
            plist_dict_set_item(dict, key.c_str(), toPropertyList(item));
        return dict;
    }
    case nlohmann::json::value_t::array: {
        plist_t array = plist_new_array();
        for (const auto& item : value)
            plist_array_append_item(array, toPropertyList(item));
        return array;
    }
    case nlohmann::json::value_t::string:
        return plist_new_string(value.get<std::string>().c_str());
    case nlohmann::json::value_t::boolean:
        return plist_new_bool(value.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return plist_new_uint(value.get<std::uint64_t>());
    // Floating-point numbers, and any type not matched above, become reals.
    default:
        return plist_new_real(value.get<double>());
    }
}

} // namespace

std::vector<std::uint8_t> screenStateJson(std::size_t targetSize) {
    const std::string text = screenState(targetSize).dump();
    return {text.begin(), text.end()};
}

// The whole document is converted in memory. The buffer from plist_to_bin is released with its own
// free function after the bytes are copied, then the tree is freed.
std::vector<std::uint8_t> screenStatePropertyList(std::size_t targetSize) {
    plist_t root = toPropertyList(screenState(targetSize));
    char* data = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &data, &length);
    std::vector<std::uint8_t> bytes(data + 6, data + length); // "bplist" is cut off on the wire
    plist_to_bin_free(data);
    plist_free(root);
    return bytes;
}

// Equal seeds give equal bytes; each byte is the low 8 bits of one 32-bit draw.
std::vector<std::uint8_t> randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// Every 97th piece is a numbered marker (i = 0 gives "marker 0 ", i = 1 to 96 the phrase). The
// text is then cut to exactly size bytes, possibly mid-word, and size 0 gives nothing.
std::vector<std::uint8_t> repetitiveText(std::size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i)
        text += i % 97 == 0 ? "marker " + std::to_string(i) + " " : "the quick brown fox ";
    text.resize(size);
    return {text.begin(), text.end()};
}

} // namespace tandrel::samples
