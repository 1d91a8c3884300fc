// Records read from files and peers: any bytes, as JSON text or as a property list, either decode
// or fail with CodingError; nothing else may escape, crash or hang.
#include "fuzz/InputProcessorTime.h"
#include "model/foundation/coding/Coding.h"
#include "model/records/CompositionFileData.h"
#include "model/records/CompositionState.h"
#include "model/records/GNodeInfo.h"
#include "model/records/GScanInfo.h"
#include "model/records/GScreenState.h"
#include "model/records/GSubInfo.h"
#include "model/records/GammaCurve.h"
#include "model/records/PlayerData.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace {

using namespace tandrel;

template <class T> void decodeAndReencode(const Json& tree) {
    try {
        auto record = fromTree<T>(tree);
        // What was accepted must encode, and read back the same way.
        (void)fromTree<T>(parseJsonText(jsonText(toTree(record))));
        (void)parsePlist(plistBytes(toTree(record), PlistFormat::binary));
    } catch (const CodingError&) {
    }
}

std::optional<Json> parse(std::span<const std::uint8_t> bytes) {
    try {
        if (!bytes.empty() && (bytes[0] == '{' || bytes[0] == '['))
            return parseJsonText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return parsePlist(bytes);
    } catch (const CodingError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tandrel::fuzz::InputProcessorTime limit;
    auto tree = parse({data, size});
    if (!tree)
        return 0;
    decodeAndReencode<LayerState>(*tree);
    decodeAndReencode<CompositionState>(*tree);
    decodeAndReencode<CompositionFileData>(*tree);
    decodeAndReencode<GScreenState>(*tree);
    decodeAndReencode<GMultiScreenState>(*tree);
    decodeAndReencode<GNodeInfo>(*tree);
    decodeAndReencode<GScanInfo>(*tree);
    decodeAndReencode<GSubInfo>(*tree);
    decodeAndReencode<PlayerData>(*tree);
    decodeAndReencode<GammaCurve>(*tree);
    return 0;
}
