#pragma once

#include "document/DocumentError.h"
#include "document/GammaToolPropertyList.h"
#include "document/ScenePackage.h"
#include "model/foundation/coding/Coding.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace tandrel::fuzz {

// One fuzz input: bytes read as a package's "Scene.plist" and as a gamma tool's file. A scene
// record that reads must write the same bytes again once read back; a gamma file that parses must
// import without failing. False means a fault (the fuzzer stops on it).
inline bool runScenePlistInput(std::span<const std::uint8_t> input) {
    try {
        SceneCodingData record = decodeScenePropertyList(input, "fuzz");
        const auto once = scenePropertyList(record);
        const auto twice = scenePropertyList(decodeScenePropertyList(once, "fuzz"));
        if (!std::ranges::equal(once, twice))
            return false;
    } catch (const DocumentError& error) {
        if (error.code != DocumentError::Code::damaged)
            return false;
    }
    Json dictionary;
    try {
        dictionary = parsePlist(input);
    } catch (const CodingError&) {
        return true;
    }
    const SceneCodingData imported = sceneCodingDataFromGammaToolPropertyList(dictionary);
    return imported.groups && !imported.groups->empty();
}

} // namespace tandrel::fuzz
