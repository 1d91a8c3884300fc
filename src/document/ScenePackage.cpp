#include "document/ScenePackage.h"

#include "document/DocumentFiles.h"
#include "document/DocumentError.h"
#include "model/foundation/coding/Coding.h"

namespace fs = std::filesystem;

namespace tandrel {

namespace {

// Far above any show's record; a larger file is refused rather than read into memory.
constexpr std::uintmax_t maximumSceneFileBytes = std::uintmax_t(512) << 20;

std::string quoted(const fs::path& path) {
    return "“" + path.filename().string() + "”";
}

} // namespace

std::vector<std::uint8_t> scenePropertyList(const SceneCodingData& codingData) {
    return encodePlist(codingData, PlistFormat::binary);
}

SceneCodingData decodeScenePropertyList(std::span<const std::uint8_t> bytes, std::string_view origin) {
    try {
        return decodePlist<SceneCodingData>(bytes);
    } catch (const CodingError& error) {
        throw DocumentError(DocumentError::Code::damaged,
                            "The document “" + std::string(origin) + "” is damaged: " + error.what());
    }
}

SceneCodingData readScenePackage(const fs::path& package) {
    return decodeScenePropertyList(readWholeFile(package / sceneFileName, maximumSceneFileBytes),
                                   package.filename().string());
}

void writeScenePackage(const SceneDocumentData& data, const fs::path& package) {
    try {
        std::vector<std::uint8_t> sceneFile = scenePropertyList(data.codingData);
        replaceAtomically(package, [&](const fs::path& staging) {
            fs::create_directory(staging);
            writeNewFile(staging / sceneFileName, sceneFile);
            fs::path media = MediaContainer::packageMediaFolder(staging);
            fs::create_directory(media);
            if (!data.mediaContainer) return;
            // Names come from documents and peers: only single, safe file names make paths.
            std::optional<std::unordered_set<MediaName>> names;
            if (data.mediaNamesInUse) {
                names.emplace();
                for (const MediaName& name : *data.mediaNamesInUse)
                    if (name.isSafeFileName()) names->insert(name);
            }
            data.mediaContainer->copyMedia(media, names);
        });
    } catch (const fs::filesystem_error& error) {
        throw DocumentError(DocumentError::Code::writeFailed,
                            "The document " + quoted(package) + " could not be saved: " + error.code().message() +
                                " (" + error.path1().filename().string() + ").");
    } catch (const CodingError& error) {
        throw DocumentError(DocumentError::Code::writeFailed,
                            "The document " + quoted(package) + " could not be saved: " + error.what());
    }
}

} // namespace tandrel
