#pragma once
// A seeded random walk of an operator through a show: a document window (offscreen, its real
// compositor) whose scene the controller's player directory drives over loopback, and two machines
// of screens on their own loopback addresses, each screen a local player over a real playback
// manager that applies the states it is sent as a player does (and answers the directory's calls
// with the stamp it took). Each step is one thing the operator does through the window's lists and
// commands (choose a slide or group, perform a cue, go next, add, delete, move, copy and paste, drop
// a picture, rename, undo, redo, add or remove a group or a screen, go offline and online again);
// after it the programs settle and every screen must
// show the slide the controller has its player on, the preview the one it has the previewed item
// on, and a selected row must lead there. Some steps must not move the show at all: after a right
// click on a row (its menu opened and closed), a menu opened, a list scrolled, a group or a layer
// chosen, the inspector's panes switched and a digit typed after it, or the focus moved to another
// document's window and back, every screen shows what it showed before and the show stays online;
// after an edit every screen whose slide is still there stays on it, and after an undo every screen
// shows what it showed before the step undone (after a redo, what it showed after it), but for a
// screen the step took out of the show or brought into it, which joins its group where it is. Cues come
// from the remote too, between the edits. At the end undoing everything must give back the
// document as it was saved. Main thread only.
#include "GatewayEndpointFixture.h"

#include "model/foundation/coding/Json.h"

#include <QTemporaryDir>

class QAbstractItemView;
class QAction;

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tandrel {

class CurrentScene;
class ManagedPlayer;
class PlaybackManager;
class Player;
class PlayerServerManager;
class SceneDocument;
class SceneDocumentWindowController;

namespace test {

class ShowWalk {
public:
    explicit ShowWalk(std::uint32_t seed);
    ~ShowWalk();
    ShowWalk(const ShowWalk&) = delete;
    ShowWalk& operator=(const ShowWalk&) = delete;

    // Whether the screens linked and took the show's first states.
    std::optional<std::string> started() const { return startFailure_; }
    // One action and the check after it: what disagreed, none when everything agrees.
    std::optional<std::string> step();
    // Undoes every step: what differs from the document as saved, none when it is the same.
    std::optional<std::string> undoEverything();
    // The actions so far, one a line.
    const std::string& log() const { return log_; }

private:
    struct Screen;
    struct Machine;

    void buildShow();
    void linkMachines();
    // Runs the programs' turns and timers for a while, the screens taking what arrives.
    void settle();
    void deliver();
    void announce(Machine& machine);
    std::optional<std::string> check() const;
    Json savedTree() const;
    // What a step may move: a perform anything, an edit only the screens whose slide went, a quiet
    // step nothing; an undo or a redo puts the screens where they were before or after the step.
    enum class Reach { perform, edit, quiet, undo, redo };
    Reach act(int action);
    // The actions after which no screen may have moved.
    void quietAct(int action, std::ostringstream& did);
    // The machine's screen a player of the scene names; none for one on no machine.
    const Screen* screenOf(const Player& player) const;
    // Each linked screen in the show, with the slide identifier it shows.
    std::map<const Screen*, std::string> shownSlides() const;
    // Each screen in the show, with the slide identifier the controller has it on: what it shows
    // once online, where an undo puts it back.
    std::map<const Screen*, std::string> controllerPlaces() const;
    std::optional<std::string> checkUnmoved(const std::map<const Screen*, std::string>& before,
                                            Reach reach) const;
    // After an undo or a redo: every screen shown both then and now shows what it showed then.
    std::optional<std::string> checkPutBack(const std::map<const Screen*, std::string>& then) const;
    // Of the screens given, those whose slide is still in one of the document's compositions.
    std::map<const Screen*, std::string> stillThere(const std::map<const Screen*, std::string>& shown) const;
    // Opens the context menu of `list` at `row` as a right click does, and closes it again after
    // `choose` (when given) was chosen from it.
    void rightClick(QAbstractItemView& list, int row, QAction* choose = nullptr);

    std::mt19937 random_;
    FakeMainThread main_;
    UserDefaults defaults_;
    NotificationCenter center_;
    PlaybackEnvironment environment_{defaults_, center_};
    Purgatory purgatory_;
    testing::RecordingPoster poster_;
    testing::PeerSocket playersPort_;
    std::vector<std::unique_ptr<Machine>> machines_;
    std::shared_ptr<SceneDocument> document_;
    std::shared_ptr<PlayerServerManager> directory_;
    struct Network;
    std::unique_ptr<Network> network_;
    std::unique_ptr<CurrentScene> current_;
    // Another document's window, the operator's focus moving there and back.
    std::shared_ptr<SceneDocument> otherDocument_;
    std::unique_ptr<SceneDocumentWindowController> otherWindow_;
    std::unique_ptr<SceneDocumentWindowController> window_;
    Json saved_;
    std::optional<std::string> startFailure_;
    std::string log_;
    // Where the controller had the screens before and after each undo step the walk made, oldest
    // first, and those of the steps undone, most recently undone last: offline, the screens stay
    // where they were while the controller moves them.
    struct StepPlaces {
        std::map<const Screen*, std::string> before;
        std::map<const Screen*, std::string> after;
    };
    std::vector<StepPlaces> done_;
    // What the screens showed when the step began: before the action, or after the row it chose.
    std::map<const Screen*, std::string> stepStart_;
    std::map<const Screen*, std::string> stepStartPlaces_;
    std::vector<StepPlaces> undone_;
    int renames_ = 0;
    bool online_ = true;
    QTemporaryDir folder_;
    std::filesystem::path picture_;
};

} // namespace test
} // namespace tandrel
