/*
 * Writes the player list's groups and players to a pasteboard and reads them back, and prepares a
 * pasted group's media for import into another document. Writing copies each group's record
 * together with its players' records and the local folders its scene keeps media in. Reading
 * decodes both kinds and refuses any group whose layers name media that is neither a single file
 * name nor a stream URL. A single template walk over a composition's overlay layers and each
 * slide's base layers serves three uses: the safety check, the search for a group's files, and the
 * renaming after they are copied. The three therefore visit the same layers.
 */
#include "ui/lists/PlayerPasteboard.h"

#include "media/MediaContainer.h"
#include "media/MediaContainerSource.h"
#include "media/MediaName.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "ui/lists/PasteboardRecords.h"

#include <QMimeData>

namespace tandrel {

FileURL FileURL::directory(const std::filesystem::path& path) {
    std::string text = localFileURLText(path);
    // The trailing slash marks the URL as a directory; a path whose text already ends in one is
    // left as it is, so no double slash is added.
    if (!text.ends_with('/'))
        text += '/';
    return {text};
}

std::optional<std::filesystem::path> FileURL::localPath() const {
    return localFileOfURLText(relative);
}

QString groupPasteboardType() {
    return pasteboardType("Group");
}

QString playerPasteboardType() {
    return pasteboardType("Player");
}

namespace {

std::vector<FileURL> mediaFolderURLs(const Scene* scene) {
    // Media folders exist only for a scene whose container is a MediaContainerSource holding a
    // container; a null scene or any other container gives no URLs, and the pasted group then has
    // no folders to seek its files in.
    auto* source = scene ? dynamic_cast<const MediaContainerSource*>(scene->mediaContainer().get()) : nullptr;
    if (!source || !source->container())
        return {};
    std::vector<FileURL> urls;
    if (auto media = source->container()->mediaDirectoryURL())
        urls.push_back(FileURL::directory(*media));
    urls.push_back(FileURL::directory(source->container()->stagingDirectoryURL()));
    return urls;
}

// The record an ordered map's iterator points at, writable through a mutable iterator.
template <class Iterator> auto& layer(Iterator it) {
    // Iterators with value(), as Qt's maps have, reach the record through it; standard map
    // iterators reach it through second.
    if constexpr (requires { it.value(); })
        return it.value();
    else
        return it->second;
}

// Calls `visit` with every layer's media name of a composition record.
template <class Record, class Visit> void forEachMediaName(Record& record, Visit&& visit) {
    // A record without a composition has no layers, so `visit` is never called.
    if (!record.compstate)
        return;
    auto visitLayers = [&](auto& layers) {
        for (auto it = layers.begin(); it != layers.end(); ++it)
            if (auto& media = layer(it).media)
                visit(*media);
    };
    // Overlay layers are visited first, then the base layers of each slide in the map's order.
    if (record.compstate->overlay)
        visitLayers(*record.compstate->overlay);
    if (record.compstate->slide)
        for (auto it = record.compstate->slide->begin(); it != record.compstate->slide->end(); ++it)
            if (auto& base = layer(it).base)
                visitLayers(*base);
}

// Why a dragged group may not be taken: a layer names media outside its media folders.
std::optional<std::string> refuseUnsafeMedia(const PlayerData& record) {
    std::optional<std::string> refusal;
    forEachMediaName(record, [&](const std::string& media) {
        // Stream URLs are not files of the folders and are taken as they are.
        const bool url = media.find("://") != std::string::npos;
        // Only the first offending name becomes the refusal; later ones do not replace it.
        if (!url && !isSafeFileName(media) && !refusal)
            refusal = "the media name \"" + media + "\" is not a single file name";
    });
    return refusal;
}

} // namespace

std::unique_ptr<QMimeData> writePlayerRows(const std::vector<std::shared_ptr<PlayerItem>>& rows) {
    PasteboardWriter writer;
    for (const auto& row : rows) {
        if (auto* group = dynamic_cast<const PlayerGroup*>(row.get())) {
            GroupPasteboardData record{group->data(), mediaFolderURLs(group->scene().get()),
                                       std::vector<PlayerData>{}};
            for (const auto& player : group->players())
                record.players->push_back(player->data());
            writer.add(groupPasteboardType(), record, group->data().name);
        } else if (auto* player = dynamic_cast<const Player*>(row.get())) {
            writer.add(playerPasteboardType(), player->data(), player->data().name);
        }
    }
    return writer.mimeData();
}

PlayerRowsPayload readPlayerRows(const QMimeData& data, PasteboardOrigin origin) {
    PlayerRowsPayload payload;
    // Only group records get the media check; player records are read without a refusal.
    payload.groups = readPasteboardRecords<GroupPasteboardData>(
        data, groupPasteboardType(), origin,
        [](const GroupPasteboardData& group) { return refuseUnsafeMedia(group.data); });
    payload.players = readPasteboardRecords<PlayerData>(data, playerPasteboardType(), origin);
    return payload;
}

std::map<std::string, MediaImports::Sought> groupMediaSought(const GroupPasteboardData& group) {
    std::vector<std::filesystem::path> folders;
    for (const FileURL& url : group.mediaContainerURLs)
        if (auto folder = url.localPath())
            folders.push_back(*folder);
    std::map<std::string, MediaImports::Sought> files;
    forEachMediaName(group.data, [&](const std::string& media) {
        // A name already sought, or one that is not a single file name (a stream URL among them),
        // adds nothing. Every other name gets an entry even when no folder is known, with an empty
        // list of places.
        if (!isSafeFileName(media) || files.contains(media))
            return;
        MediaImports::Sought& sought = files[media];
        for (const auto& folder : folders) {
            // Places are listed in folder order: for a media and a staging folder and the name
            // "a.mov", media/a.mov and its left-behind places come first, then staging/a.mov and
            // its left-behind places.
            sought.places.push_back(folder / media);
            // Its show was saved since, and the staging folder it was copied from is gone.
            for (auto& place : MediaContainer::placesLeftBehindAt(folder / media))
                sought.places.push_back(std::move(place));
        }
    });
    return files;
}

void renameGroupMedia(GroupPasteboardData& group, const std::map<std::string, std::string>& copies) {
    forEachMediaName(group.data, [&](std::string& media) {
        // Every layer naming a copied file is renamed, so one file used by several layers is
        // renamed in each; names without a copy stay.
        if (auto copy = copies.find(media); copy != copies.end())
            media = copy->second;
    });
}

} // namespace tandrel
