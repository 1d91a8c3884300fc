#pragma once

// The root of a scene document's show: its groups of players (each with its composition), its
// cues, its saved gamma curves and its media store. While it is the application's current scene it
// is linked to the directory of networked players and to the media server. It holds pushes of
// player state back while a compound edit (a scene change) runs and releases them in one batch at
// its end, after the coalesced tasks and the state announcements. It holds its document weakly.
// Main thread only.

#include "model/EnclosingScene.h"
#include "model/MediaResolver.h"
#include "model/foundation/ScopedObserver.h"
#include "model/records/GammaCurve.h"
#include "model/records/PlayerData.h"

#include <tsl/ordered_set.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

class Composition;
class Cue;
class MediaServerInfo;
class Player;
class PlayerDirectory;
class PlayerGroup;
class PlayerItem;
class SceneDocumentLink;
class UndoManager;

class Scene final : public EnclosingScene, public std::enable_shared_from_this<Scene> {
    struct Private {};

public:
    // Each posted with the scene as object.
    // A cue's, group's or player's record changed, or a document was read.
    static constexpr std::string_view dataDidChangeNotification = "sceneDataDidChange";
    static constexpr std::string_view playerListDidChangeNotification = "scenePlayerListDidChange";
    static constexpr std::string_view cueListDidChangeNotification = "sceneCueListDidChange";
    // A cue was performed (goToCue), whichever screens it moved.
    static constexpr std::string_view cueDidGoNotification = "sceneCueDidGo";

    // A new scene with one unnamed group (shown as "Main Group"); `mediaContainer` is the store its
    // compositions take their media from.
    static std::shared_ptr<Scene> make(std::shared_ptr<MediaResolver> mediaContainer);
    Scene(Private, std::shared_ptr<MediaResolver> mediaContainer);
    ~Scene() override;

    // --- Document ---
    std::shared_ptr<SceneDocumentLink> document() const { return document_.lock(); }
    void setDocument(std::weak_ptr<SceneDocumentLink> document) { document_ = std::move(document); }
    std::int64_t formatVersionAtLoad() const { return formatVersionAtLoad_; }
    void setFormatVersionAtLoad(std::int64_t version) { formatVersionAtLoad_ = version; }
    const std::vector<SavedGammaCurve>& gammaPresets() const { return gammaPresets_; }
    void setGammaPresets(std::vector<SavedGammaCurve> presets) { gammaPresets_ = std::move(presets); }
    const std::shared_ptr<MediaResolver>& mediaContainer() const { return mediaContainer_; }
    // The media names the compositions use, for saving.
    std::set<std::string> mediaFileNames() const;

    // --- Lists ---
    const std::vector<std::shared_ptr<PlayerGroup>>& groups() const { return groups_; }
    const std::vector<std::shared_ptr<Cue>>& cues() const { return cues_; }
    std::optional<std::size_t> indexOfGroup(const PlayerGroup& group) const;
    // First match, groups in order, players in order.
    std::shared_ptr<Player> player(std::string_view identifier) const;
    std::shared_ptr<PlayerGroup> group(std::string_view identifier) const;
    std::shared_ptr<Cue> cue(std::string_view identifier) const;
    std::optional<std::size_t> indexOfCue(std::string_view identifier) const;
    // Whether any group's composition lists a mark of that cue.
    bool marksCue(const std::string& identifier) const;

    // Install the lists of a document being read or imported; nothing is registered for undo.
    void setCues(std::vector<std::shared_ptr<Cue>> cues);
    // Every player refers to its group already. An empty group list gets one new group. A later
    // player with a network identifier an earlier one has loses its link (undoably).
    void setGroups(const std::vector<std::shared_ptr<Player>>& players,
                   std::vector<std::shared_ptr<PlayerGroup>> groups);

    // --- Cues ---
    // A cue's identifier, or any one character and a 1-based position ("x2").
    std::shared_ptr<Cue> cueForIdentifier(std::string_view text) const;
    // Sends every group whose composition marks the cue to the first slide after the mark.
    void goToCue(const Cue& cue);

    // --- Application services ---
    // The scene of the key document window.
    static std::shared_ptr<Scene> current();
    static void setCurrent(const std::shared_ptr<Scene>& scene);
    // The shared media server while this is the current scene; none otherwise.
    std::shared_ptr<MediaServerInfo> mediaServer() const;
    // Points the shared media server at this scene's media store, when this is the current scene.
    void attachMediaServer();
    std::shared_ptr<PlayerDirectory> playerDirectory() const { return playerDirectory_.lock(); }
    // The directory (held weakly) while this is the current scene; none when it stops. Relinks the
    // players at once and whenever the directory's node list changes.
    void setPlayerDirectory(const std::shared_ptr<PlayerDirectory>& directory);

    // --- Pushes ---
    // Hands the players to the directory, or remembers them until the suspension ends.
    void pushPlayerUpdates(std::span<const std::shared_ptr<Player>> players);
    void suspendPlayerUpdates();
    // Ends one level; the last end pushes the remembered players that still exist, each once.
    void resumePlayerUpdates();
    bool arePlayerUpdatesSuspended() const { return suspendedPlayerUpdates_ > 0; }

    // Binds the players to the screens the directory knows; a later player naming a screen an
    // earlier one names loses its link.
    void updatePlayersFromNetwork();

    // --- Editing (the undo manager may be none; indexes come from the lists) ---
    // Appends a player made from `record` to `group` (at `index` when given); returns its index. A
    // network identifier another player has is taken from that player (`unlinkOthers`) or dropped.
    std::size_t insertPlayer(PlayerData record, const std::shared_ptr<PlayerGroup>& group, bool unlinkOthers,
                             UndoManager* undoManager, std::optional<std::size_t> index = std::nullopt);
    std::size_t addGroup(std::optional<std::string> name, std::size_t index, bool append,
                         UndoManager* undoManager);
    std::size_t insertGroup(const PlayerData& record, std::size_t index, bool append,
                            UndoManager* undoManager);
    std::shared_ptr<Cue> insertCue(const std::string& identifier, const std::string& name, std::size_t index,
                                   bool append, UndoManager* undoManager);
    // "Group n" for the first n from the group count + 1 that no group shows.
    std::string nextDefaultGroupName() const;
    // Removes the cue when no composition marks it any more.
    void removeCue(const std::string& identifier, UndoManager* undoManager) override;
    void removePlayer(std::size_t index, const std::shared_ptr<PlayerGroup>& group, UndoManager* undoManager);
    // Also removes the cues only this group's composition marked.
    void removeGroup(std::size_t index, UndoManager* undoManager);
    void removeCueAt(std::size_t index, UndoManager* undoManager);
    void movePlayer(std::size_t from, const std::shared_ptr<PlayerGroup>& fromGroup, std::size_t to,
                    const std::shared_ptr<PlayerGroup>& toGroup, UndoManager* undoManager);
    void moveGroup(std::size_t from, std::size_t to, UndoManager* undoManager);
    void moveCue(std::size_t from, std::size_t to, UndoManager* undoManager);

    // --- EnclosingScene ---
    std::shared_ptr<UndoManager> documentUndoManager() const override;
    std::string documentDisplayName() const override;
    std::optional<std::string> cueName(const std::string& identifier) const override;
    void renameCue(const std::string& identifier, const std::string& name, UndoManager* undoManager) override;
    std::shared_ptr<Composition> groupComposition(const std::string& groupIdentifier) const override;

    // What a record change is: an edit of the show, or a performance, which changes only where the
    // screens are in it (slide, track, playing). A performance is saved with the show but does not
    // make the document edited. A counted edit is a record catching up with an edit the document
    // counted when it was made (countEdit): a group's composition is edited at once, and its record
    // follows when the change is handed on to its screens, a main-queue turn later inside a compound
    // edit; counted again there, a save begun in between would leave the show edited.
    enum class DataChange { edit, performance, countedEdit };
    void postDataChange(DataChange change = DataChange::edit);
    // Counts an edit in the document now, ahead of the record change that follows it.
    void countEdit();
    // The kind of the change being posted, for the observers of dataDidChangeNotification.
    DataChange postedDataChange() const { return postedDataChange_; }
    // Every group's mark of the cue takes its name: the marks are copies of it, and a rename or its
    // undo reaches them all through here.
    void cueNameDidChange(const Cue& cue);

private:
    std::shared_ptr<PlayerGroup> makeDefaultGroup();
    void postPlayerListChange();
    void postCueListChange();
    void reconcileCueMarks(UndoManager* undoManager);
    void unlinkDuplicate(Player& player);
    // Registers `action` (run on this scene while it exists) with `undoManager` when there is one.
    void registerUndo(UndoManager* undoManager, std::function<void(Scene&, UndoManager&)> action);

    std::weak_ptr<SceneDocumentLink> document_;
    DataChange postedDataChange_ = DataChange::edit;
    std::int64_t formatVersionAtLoad_ = 0;
    std::vector<SavedGammaCurve> gammaPresets_;
    std::vector<std::shared_ptr<Cue>> cues_;
    std::vector<std::shared_ptr<PlayerGroup>> groups_;
    std::shared_ptr<MediaResolver> mediaContainer_;
    std::weak_ptr<PlayerDirectory> playerDirectory_;
    ScopedObserver playerDirectoryObserver_;
    unsigned suspendedPlayerUpdates_ = 0;
    tsl::ordered_set<std::string> postponedPlayerUpdates_;
};

// Runs `work` as one scene change on `composition`: player pushes, state announcements and
// coalesced tasks are held back and released at the end, in the order tasks, announcements,
// pushes. Scene changes nest; each mechanism releases at its outermost end.
void performSceneChange(Composition& composition, const std::function<void()>& work);

// The index in a cue list of `count` cues that `text` names by position (any one character, then a
// 1-based decimal number, "x2"); none when it names none. What `Scene::cueForIdentifier` looks up
// when no cue has the text as its identifier.
std::optional<std::size_t> cueIndexNamedByPosition(std::string_view text, std::size_t count);

} // namespace tandrel
