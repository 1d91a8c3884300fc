#include "document/ScenePackage.h"

#include "document/DocumentError.h"
#include "document/DocumentFiles.h"
#include "document/ShowPackage.h"
#include "model/foundation/coding/Coding.h"
#include "model/foundation/coding/PlistTree.h"

#include <cerrno>

namespace fs = std::filesystem;

namespace tandrel {

namespace {

// Far above any show's record; a larger file is refused rather than read into memory.
constexpr std::uintmax_t maximumSceneFileBytes = std::uintmax_t(512) << 20;

std::string quoted(const fs::path& path) {
    return "“" + path.filename().string() + "”";
}

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or values past
// U+10FFFF.
bool isUtf8(std::string_view text) {
    char32_t point;
    for (std::size_t i = 0, length; i < text.size(); i += length)
        if ((length = utf8Sequence(text, i, point)) == 0)
            return false;
    return true;
}

// Names and identifiers are shown to the user and sent to players as JSON: text that is not
// UTF-8 damages the document instead of being altered by the next save.
void requireText(const Json& tree) {
    // A list of pending values rather than recursion: nesting depth comes from the file.
    std::vector<const Json*> pending{&tree};
    while (!pending.empty()) {
        const Json& value = *pending.back();
        pending.pop_back();
        if (value.is_string() && !isUtf8(value.get_ref<const std::string&>()))
            throw CodingError("A text is not valid UTF-8.");
        if (value.is_object()) {
            for (const auto& [key, element] : value.items()) {
                if (!isUtf8(key))
                    throw CodingError("A key is not valid UTF-8.");
                pending.push_back(&element);
            }
        } else if (value.is_array()) {
            for (const auto& element : value)
                pending.push_back(&element);
        }
    }
}

// A show that an earlier version let the operator save inside this package: the package's
// replacement would delete it unseen.
std::optional<fs::path> showInside(const fs::path& package) {
    std::error_code error;
    for (fs::recursive_directory_iterator walk(package, error), end; !error && walk != end;
         walk.increment(error))
        if (hasPackageExtension(walk->path()))
            return walk->path();
    return std::nullopt;
}

// Why a write of `package` failed, as the operator can act on it: the folder and what stops the
// write there; the hidden items of the save itself are no names of the operator's.
std::string whyNotWritten(const fs::filesystem_error& error, const fs::path& package) {
    const std::string folder = quoted(package.parent_path());
    switch (error.code().value()) {
    case EROFS:
        return "the folder " + folder + " is on a read-only volume.";
    case EACCES:
    case EPERM:
        return "there is no permission to write in the folder " + folder + ".";
    case ENOSPC:
    case EDQUOT:
        return "the volume of the folder " + folder + " is full.";
    default:
        break;
    }
    const std::string item = error.path1().filename().string();
    if (item.empty() || item.starts_with("." + package.filename().string()))
        return error.code().message() + ".";
    return error.code().message() + " (" + item + ").";
}

} // namespace

std::vector<std::uint8_t> scenePropertyList(const SceneCodingData& codingData) {
    return encodePlist(codingData, PlistFormat::binary);
}

SceneCodingData decodeScenePropertyList(std::span<const std::uint8_t> bytes, std::string_view origin) {
    try {
        // A document is outside input too: a small file of shared objects must not read as a
        // tree that fills the memory before it is found damaged.
        DecodingBudget budget(largestShowDecodedBytes);
        Json tree = parsePlist(bytes);
        requireText(tree);
        return fromTree<SceneCodingData>(tree);
    } catch (const CodingError& error) {
        throw DocumentError(DocumentError::Code::damaged,
                            "The document “" + std::string(origin) + "” is damaged: " + error.what());
    }
}

SceneCodingData readScenePackage(const fs::path& package) {
    recoverInterruptedSave(package);
    // The record alone is replaced where the screens' place is written.
    recoverInterruptedSave(package / sceneFileName);
    return decodeScenePropertyList(readWholeFile(package / sceneFileName, maximumSceneFileBytes),
                                   package.filename().string());
}

void writeScenePackage(const SceneDocumentData& data, const fs::path& package) {
    // What an interrupted save left is put back first: it is the show, not something else.
    recoverInterruptedSave(package);
    if (itemExists(package) && !holdsShow(package))
        throw DocumentError(DocumentError::Code::writeFailed,
                            "The document " + quoted(package) +
                                " could not be saved: what stands there is not a show, and saving would "
                                "delete it. Choose another name.");
    if (const auto inside = showInside(package))
        throw DocumentError(DocumentError::Code::writeFailed,
                            "The document " + quoted(package) + " could not be saved: it holds the show " +
                                quoted(*inside) +
                                ", which saving would delete. Move that show out of it first.");
    // The show standing there keeps its media files where they still hold the show's bytes: they
    // are linked into the new package rather than copied again.
    std::optional<fs::path> earlierMedia;
    if (itemExists(package))
        earlierMedia = MediaContainer::packageMediaFolder(package);
    try {
        std::vector<std::uint8_t> sceneFile = scenePropertyList(data.codingData);
        replaceAtomically(package, [&](const fs::path& staging) {
            fs::create_directory(staging);
            writeNewFile(staging / sceneFileName, sceneFile);
            if (data.placeTaken)
                fs::last_write_time(staging / sceneFileName, *data.placeTaken);
            fs::path media = MediaContainer::packageMediaFolder(staging);
            fs::create_directory(media);
            if (!data.mediaContainer)
                return;
            // Names come from documents and peers: only single, safe file names make paths.
            std::optional<std::unordered_set<MediaName>> names;
            if (data.mediaNamesInUse) {
                names.emplace();
                for (const MediaName& name : *data.mediaNamesInUse)
                    if (name.isSafeFileName())
                        names->insert(name);
            }
            data.mediaContainer->copyMedia(media, names, earlierMedia);
        });
    } catch (const fs::filesystem_error& error) {
        throw DocumentError(DocumentError::Code::writeFailed,
                            "The document " + quoted(package) +
                                " could not be saved: " + whyNotWritten(error, package));
    } catch (const CodingError& error) {
        throw DocumentError(DocumentError::Code::writeFailed,
                            "The document " + quoted(package) + " could not be saved: " + error.what());
    }
}

} // namespace tandrel
