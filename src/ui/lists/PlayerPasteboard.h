#pragma once
// The pasteboard form of the player list's rows. A group travels as its own record with the media
// folders of its scene and, so that it arrives whole in another document, the records of its
// players; a player travels as its record. Each row also gives its name as text.
#include "media/MediaImports.h"
#include "model/records/PlayerData.h"
#include "ui/lists/PasteboardRecords.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace tandrel {

class PlayerItem;

// A URL in its keyed coding: {"relative": "file:///..."}.
struct FileURL {
    std::string relative;

    friend bool operator==(const FileURL&, const FileURL&) = default;
    template <class Self, class V> static void describe(Self& self, V& v) { v("relative", self.relative); }

    static FileURL directory(const std::filesystem::path& path);
    // The local path of a file URL; none for anything else.
    std::optional<std::filesystem::path> localPath() const;
};

struct GroupPasteboardData {
    PlayerData data;
    // The source scene's media directory (when it has one), then its staging directory.
    std::vector<FileURL> mediaContainerURLs;
    // The group's players, in order; absent in records that carry the group alone.
    std::optional<std::vector<PlayerData>> players;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("data", self.data);
        v("mediaContainerURLs", self.mediaContainerURLs);
        v("players", self.players);
    }
};

QString groupPasteboardType();
QString playerPasteboardType();

// The rows' records and text, in row order; rows that are neither a group nor a player add nothing.
std::unique_ptr<QMimeData> writePlayerRows(const std::vector<std::shared_ptr<PlayerItem>>& rows);

// The groups and players of a pasteboard. A group or player record that fails to decode, or that
// names media other than a single file name, is logged and skipped.
struct PlayerRowsPayload {
    std::vector<GroupPasteboardData> groups;
    std::vector<PlayerData> players;
};
PlayerRowsPayload readPlayerRows(const QMimeData& data, PasteboardOrigin origin);

// A group from another document brings its media in two steps, so that the files are sought and
// copied off the main thread in between (MediaImports), where a share that stops answering holds
// no window: first where the files its layers' media names stand for are sought (its source
// folders, then where a show saved since keeps what it had staged there), by media name; then the
// layers renamed after the copies (`copies`: by media name, the copy's name). A name found in no
// folder, or whose copy failed, stays as it is (the layer then shows its missing media). Main thread.
std::map<std::string, MediaImports::Sought> groupMediaSought(const GroupPasteboardData& group);
void renameGroupMedia(GroupPasteboardData& group, const std::map<std::string, std::string>& copies);

} // namespace tandrel
