#pragma once
// The two document types a scene document reads and writes: its own package, and the gamma tool's
// single property-list file (recognised on reading by its extension alone).
#include <string_view>

namespace tandrel {

enum class DocumentType { scenePackage, gammaTool };

inline constexpr std::string_view scenePackageTypeName = "org.tandrel.scene";
inline constexpr std::string_view scenePackageExtension = "tandrelscene";
inline constexpr std::string_view gammaToolTypeName = "org.tandrel.gammatool";
inline constexpr std::string_view gammaToolExtension = "gammatool";

constexpr std::string_view typeName(DocumentType type) {
    return type == DocumentType::gammaTool ? gammaToolTypeName : scenePackageTypeName;
}

} // namespace tandrel
