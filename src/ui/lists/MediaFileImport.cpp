#include "ui/lists/MediaFileImport.h"

#include "media/MediaContainer.h"
#include "media/MediaContainerSource.h"
#include "media/decoding/ImageDecoding.h"
#include "model/Composition.h"
#include "ui/lists/MediaFileKind.h"

#include <QString>
#include <QUrl>

namespace tandrel {

std::shared_ptr<MediaContainer> mediaContainerOf(const Composition* composition) {
    auto* source =
        composition ? dynamic_cast<MediaContainerSource*>(composition->mediaContainer().get()) : nullptr;
    return source ? source->container() : nullptr;
}

namespace {

// Why a file named as a still cannot be shown, none when it can or is no still: a picture that
// does not decode would go live as a black screen.
std::optional<std::string> stillRefusal(const std::filesystem::path& file) {
    if (layerKindForMediaName(file.filename().string()) != LayerKind::imageFile)
        return std::nullopt;
    constexpr int probeSide = 64;
    const DecodedStill still = imageFileThumbnail(file, probeSide);
    return still ? std::nullopt : std::optional(stillRefusalDescription(*still.refusal()));
}

} // namespace

std::string mediaCopyFailure(const std::vector<std::string>& names, const std::string& kind) {
    std::string text = "The media of ";
    for (std::size_t index = 0; index < names.size(); ++index)
        text += (index ? ", \"" : "\"") + names[index] + "\"";
    return text + " could not be copied into this document, so " +
           (names.size() == 1 ? "that " + kind + " was" : "those " + kind + "s were") + " not added.";
}

MediaFileImport importMediaFiles(const std::vector<std::filesystem::path>& files,
                                 const std::shared_ptr<MediaContainer>& container) {
    if (!container)
        return {.error = "This document has no media folder to copy the files into."};
    MediaFileImport result;
    for (const auto& file : files) {
        try {
            if (!std::filesystem::is_regular_file(file))
                throw std::filesystem::filesystem_error(
                    "not a file", file, std::make_error_code(std::errc::no_such_file_or_directory));
            if (auto refusal = stillRefusal(file))
                return {.error =
                            "The file \"" + file.filename().string() + "\" was not added: " + *refusal + "."};
            result.files.push_back({file.stem().string(), container->importFile(file).rawValue});
        } catch (const std::filesystem::filesystem_error& error) {
            return {.error = "The file \"" + file.filename().string() +
                             "\" could not be copied into the document: " + error.code().message() + "."};
        }
    }
    return result;
}

ChosenMediaImport importChosenMedia(SlideData_v1 record, const std::shared_ptr<MediaContainer>& container) {
    const QUrl url(QString::fromStdString(record.mediaIdentifier.value_or(std::string())));
    if (!url.isLocalFile())
        return {.record = std::move(record)};
    MediaFileImport imported = importMediaFiles({url.toLocalFile().toStdString()}, container);
    if (imported.error)
        return {.error = std::move(imported.error)};
    record.mediaIdentifier = imported.files.front().media;
    return {.record = std::move(record)};
}

} // namespace tandrel
