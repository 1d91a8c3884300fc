/*
 * Drives a seeded random walk through a show document's window against simulated screens. Two fake
 * machines, with three screens and two, announce themselves over loopback to a
 * PlayerServerManager, and each screen is a local ManagedPlayer that takes the states the
 * controller sends. The constructor builds the show, links the machines and records the saved
 * tree. step() then performs one random operator action through the widgets, settle() passes
 * messages back and forth over a simulated 1.2 seconds, and checks compare each screen's slide and
 * the preview against the controller's places. Two stacks of places follow the undo manager
 * through undo and redo, and undoEverything() checks that the document returns to its saved form.
 */
#include "ShowWalk.h"

#include "app/CurrentScene.h"
#include "app/PlayerServerDirectory.h"
#include "document/SceneDocument.h"
#include "document/ScenePackage.h"
#include "engine/playback/Compositor.h"
#include "engine/playback/PlaybackManager.h"
#include "media/StagingArea.h"
#include "media/server/SceneCueService.h"
#include "model/Composition.h"
#include "model/Cue.h"
#include "model/CueMark.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/ScopedObserver.h"
#include "model/foundation/UndoManager.h"
#include "model/foundation/coding/PropertyList.h"
#include "players/PlayerServerManager.h"
#include "runtime/ManagedPlayer.h"
#include "support/Eventually.h"
#include "support/PlaybackPlaces.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/controls/ListOutlineView.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/editing/PlaybackCompositor.h"
#include "ui/lists/LayerListView.h"
#include "ui/lists/PlayerListView.h"
#include "ui/lists/SlideListDrops.h"
#include "ui/lists/SlideListView.h"
#include "ui/lists/SlidePasteboardData.h"
#include "ui/preview/PlaybackPreview.h"
#include "ui/window/DocumentCommands.h"
#include "ui/window/DocumentPanes.h"
#include "ui/window/DocumentToolbar.h"
#include "ui/window/SceneDocumentWindowController.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <iterator>
#include <set>
#include <sstream>

namespace tandrel::test {

using testing::PeerSocket;

namespace {

// Capability mask given both to each screen's announcement and to each player record, so a record
// and its announced screen carry the same value.
constexpr std::int64_t takesEverything = 7;

// The slide a screen on slide `number` (from 1) of `composition` shows: past either end, the first.
std::shared_ptr<Slide> slideNumbered(const Composition& composition, std::optional<std::int64_t> number) {
    const auto& slides = composition.slides();
    if (slides.empty())
        return nullptr;
    // With four slides, a number of 0, 5 or none gives slides[0], and number 3 gives slides[2].
    if (!number || *number < 1 || *number > std::int64_t(slides.size()))
        return slides.front();
    return slides[std::size_t(*number - 1)];
}

// Names a slide in the walk's messages as its identifier plus its quoted name, for example One2
// "One 2".
std::string nameOf(const std::shared_ptr<Slide>& slide) {
    if (!slide)
        return "no slide";
    return slide->identifier() + " \"" + slide->name() + "\"";
}

// The slide the first selected item sends the player to: itself, or for a cue mark the first slide
// after it; none for a mark with no slide after it.
std::shared_ptr<Slide> slideOfSelection(const Composition& composition, const std::shared_ptr<Item>& item) {
    if (auto slide = std::dynamic_pointer_cast<Slide>(item))
        return slide;
    // Scans items() in the order it yields them. fromMark turns true at the selected entry and
    // stays true, so the first slide at or after it is returned. In the built order One 1, Act,
    // One 2, One 3, Bow, One 4, choosing Bow leads to One 4. An item not in the composition gives
    // null.
    bool fromMark = false;
    for (const auto& [identifier, entry] : composition.items()) {
        fromMark = fromMark || entry == item;
        if (auto slide = fromMark ? std::dynamic_pointer_cast<Slide>(entry) : nullptr)
            return slide;
    }
    return nullptr;
}

// The tree with every dictionary's keys in one order: a keyed record is the same whatever order its
// keys were written in.
Json keysInOrder(const Json& tree) {
    // Arrays keep their element order and are rebuilt child by child. Objects are collected into a
    // std::map, which orders their keys, and are rebuilt in that order. Every other value is
    // returned as is.
    if (tree.is_array()) {
        Json ordered = Json::array();
        for (const auto& child : tree)
            ordered.push_back(keysInOrder(child));
        return ordered;
    }
    if (!tree.is_object())
        return tree;
    std::map<std::string, Json> sorted;
    for (const auto& [key, child] : tree.items())
        sorted.emplace(key, keysInOrder(child));
    Json ordered = Json::object();
    for (auto& [key, child] : sorted)
        ordered[key] = std::move(child);
    return ordered;
}

} // namespace

// A screen of a machine: a local player over a playback manager of its own.
struct ShowWalk::Screen {
    // Each screen owns its manager over a new composition whose state has its items present but
    // empty. The tag comes from the constructor's running counter, so the five screens get 0 to 4.
    explicit Screen(int tag)
        : manager(PlaybackManager::make(Composition::make(nullptr, {},
                                                          [] {
                                                              CompositionState empty;
                                                              empty.items.emplace();
                                                              return empty;
                                                          }()),
                                        tag)),
          player(manager, "Walk") {
        // The player's staging-area cleaning is replaced by a call that does nothing.
        player.cleanStagingArea = [](bool) {};
    }

    // Takes a state as a player does: one stamped older than the last taken from the same
    // controller is refused; one without a stamp is taken and forgets it.
    void take(const GScreenState& state) {
        // With a last stamp of 5, a state stamped 4 is dropped and one stamped 6 is taken. An
        // unstamped state resets stamp to none, so the next stamped state is taken whatever its
        // value.
        if (state.seqclock && stamp && *state.seqclock < *stamp)
            return;
        stamp = state.seqclock;
        player.applyRemoteState(state);
    }

    std::shared_ptr<PlaybackManager> manager;
    ManagedPlayer player;
    // Last stamp taken, announced back as the screen's seqclock by Machine::node.
    std::optional<double> stamp;
};

// The controller's network as the current scene moves it: the walk's player directory, and no
// media server.
struct ShowWalk::Network final : SceneMediaServer {
    explicit Network(std::shared_ptr<PlayerServerManager> manager) : directory(std::move(manager)) {}
    // Serving a scene has no effect here.
    void serve(const std::shared_ptr<Scene>&) override {}

    // CurrentScene is given this directory and this object as its media server in the walk's
    // constructor.
    PlayerServerDirectory directory;
};

// A peer machine on its own loopback address, named by its guid, with screens keyed "1", "2" and
// so on. deliver() reads its socket and announce() sends from it.
struct ShowWalk::Machine {
    Machine(const char* address, std::string guid) : socket(address), guid(std::move(guid)) {}

    PeerSocket socket;
    std::string guid;
    std::map<std::string, std::unique_ptr<Screen>> screens;

    // Builds the announcement the controller links players by. Screens are numbered from 1 in key
    // order, and each is local and named by guid and key. Each also carries the screen's last
    // stamp and the slide its player is on, so a machine that announces again reports where its
    // screens stand.
    GNodeInfo node() const {
        GNodeInfo info{.name = guid, .guid = guid};
        std::int64_t number = 0;
        for (const auto& [key, screen] : screens) {
            GScreenInfo& announced = info.screens[key];
            announced.number = ++number;
            announced.local = true;
            announced.name = guid + " " + key;
            announced.capabilities = takesEverything;
            announced.profile = "macPlayer";
            announced.seqclock = screen->stamp;
            announced.seqrealm = processSequenceRealm();
            announced.slideNumber = screen->player.currentSlideIndex();
        }
        return info;
    }
};

// Order matters here. The machines exist before buildShow, which names players after their guids.
// The directory is made before the windows that use CurrentScene. The saved tree and the first
// check come only after linking and settling.
ShowWalk::ShowWalk(std::uint32_t seed) : random_(seed) {
    widgetTestApplication();
    // Dropped files are copied into the document's media, in a staging area of the walk's own.
    setStagingArea(std::filesystem::path(folder_.path().toStdString()) / "staging");
    picture_ = std::filesystem::path(folder_.path().toStdString()) / "Picture.png";
    QImage still(16, 9, QImage::Format_RGB32);
    still.fill(Qt::darkCyan);
    still.save(QString::fromStdString(picture_.string()));
    // Counts across machines, so WalkA's screens get tags 0 to 2 and WalkB's get 3 and 4.
    int tag = 0;
    for (auto [address, guid, count] :
         {std::tuple("127.0.0.2", "WalkA", 3), std::tuple("127.0.0.3", "WalkB", 2)}) {
        machines_.push_back(std::make_unique<Machine>(address, guid));
        for (int screen = 1; screen <= count; ++screen)
            machines_.back()->screens.emplace(std::to_string(screen), std::make_unique<Screen>(tag++));
    }
    buildShow();
    PlayerServerManagerSettings settings;
    GTandrelConfiguration gateway;
    gateway.localPort = 0;
    // The controller sends to the walk's players port, which deliver() drains for broadcasts and
    // scans.
    gateway.serverPort = playersPort_.address().port();
    gateway.bindAddress = "127.0.0.1";
    gateway.broadcastAddress = "127.0.0.1";
    gateway.sending = SendQueue::Mode::callingThread;
    settings.gateway = gateway;
    settings.services.defaults = &defaults_;
    settings.services.environment = &environment_;
    settings.services.poster = &poster_;
    settings.services.purgatory = &purgatory_;
    settings.services.identity.appName = "Scene Tandrel";
    settings.services.identity.appSKU = "QLP-TANDREL";
    settings.services.identity.controllerEdition = true;
    settings.defaults = &defaults_;
    directory_ = PlayerServerManager::make(settings);
    network_ = std::make_unique<Network>(directory_);
    current_ = std::make_unique<CurrentScene>(network_->directory, *network_);

    // A second document's window, used only by quietAct to move focus away and back.
    otherDocument_ = SceneDocument::make();
    otherWindow_ = std::make_unique<SceneDocumentWindowController>(defaults_, current_.get(),
                                                                   PlaybackCompositor::factory());
    otherWindow_->setDocument(otherDocument_);
    otherWindow_->resize(600, 400);
    otherWindow_->show();
    // Opened last, the show's window is online.
    window_ = std::make_unique<SceneDocumentWindowController>(defaults_, current_.get(),
                                                              PlaybackCompositor::factory());
    window_->setDocument(document_);
    window_->resize(1200, 700);
    window_->show();
    // Selects group One before linking, so the walk starts with a chosen group.
    document_->setSelectedPlayer(document_->scene()->groups().front());
    QCoreApplication::processEvents();
    linkMachines();
    settle();
    // Taken once linking has settled; undoEverything compares against it.
    saved_ = savedTree();
    startFailure_ = check();
    // A player left without a server replaces any message from check with the name of the last
    // such screen.
    for (const auto& group : document_->scene()->groups())
        for (const auto& player : group->players())
            if (!player->server())
                startFailure_ = "screen " + player->name() + " did not link";
}

// Detaches each window from its document before destroying it, then drops the current scene, stops
// the directory and clears the current scene. Draining the main queue last lets tasks posted along
// the way run while the walk's members still exist.
ShowWalk::~ShowWalk() {
    window_->setDocument(nullptr);
    window_.reset();
    otherWindow_->setDocument(nullptr);
    otherWindow_.reset();
    current_.reset();
    directory_->stop();
    Scene::setCurrent(nullptr);
    main_.queue.drain();
}

// Three groups: "One" with a screen on each machine (its slides go out broadcast), "Two" with one
// on the first machine, "Three" with one on each again; four slides and two cues marked in each.
void ShowWalk::buildShow() {
    document_ = SceneDocument::make();
    auto& scene = *document_->scene();
    // Removes the groups a new document starts with, so the show holds exactly the three built
    // below.
    while (!scene.groups().empty())
        scene.removeGroup(0, nullptr);
    scene.insertCue("CueA", "Act", 0, true, nullptr);
    scene.insertCue("CueB", "Bow", 1, true, nullptr);
    // One entry per group, as (machine index, screen key). One gets WalkA 1 and WalkB 1, Two gets
    // WalkA 2, and Three gets WalkA 3 and WalkB 2, so each of the five screens is used once.
    const std::vector<std::vector<std::pair<int, std::string>>> screens{
        {{0, "1"}, {1, "1"}}, {{0, "2"}}, {{0, "3"}, {1, "2"}}};
    const char* names[] = {"One", "Two", "Three"};
    for (std::size_t group = 0; group < screens.size(); ++group) {
        scene.addGroup(names[group], group, true, nullptr);
        auto added = scene.groups().back();
        for (const auto& [machine, key] : screens[group]) {
            PlayerData record;
            record.name = machines_[std::size_t(machine)]->guid + " " + key;
            // Written as key@guid, the form screenOf matches to find the simulated screen.
            record.networkIdentifier = key + "@" + machines_[std::size_t(machine)]->guid;
            record.remoteIdentifier = key;
            record.capabilities = takesEverything;
            scene.insertPlayer(record, added, false, nullptr);
        }
        auto composition = added->composition();
        // The composition's first item is renamed as the group's first slide. Slides 2 to 4 are
        // appended with identifiers such as One2.
        composition->items().begin()->second->setName(std::string(names[group]) + " 1");
        for (int slide = 2; slide <= 4; ++slide)
            composition->insertSlide(
                std::string(names[group]) + std::to_string(slide),
                SlideState{.name = std::string(names[group]) + " " + std::to_string(slide)},
                composition->items().size(), nullptr);
        // Inserting at 1 and then at 4 gives the order One 1, Act, One 2, One 3, Bow, One 4.
        composition->insertCueMark("CueA", CueMarkState{.name = "Act"}, 1, nullptr);
        composition->insertCueMark("CueB", CueMarkState{.name = "Bow"}, 4, nullptr);
    }
    // Building the show is not undoable, so undoEverything stops at this show.
    document_->undoManager()->removeAllActions();
}

void ShowWalk::linkMachines() {
    for (auto& machine : machines_)
        announce(*machine);
}

void ShowWalk::announce(Machine& machine) {
    // Without a client the announcement is skipped.
    auto* client = directory_->client();
    if (!client)
        return;
    // The queue length before sending, so the first wait sees this announcement arrive rather than
    // an older one.
    const std::size_t queued = client->queuedMessageCount();
    machine.socket.send("ann", Coding<GNodeInfo>::encode(machine.node()), *client->localAddress());
    // The listener queues it and then hands the batch to the main queue.
    eventually([&] { return client->queuedMessageCount() > queued || main_.queue.pendingTaskCount() > 0; });
    eventually([&] { return main_.queue.pendingTaskCount() > 0; });
    // The drain runs the handed-over batch, so the controller has taken the announcement when
    // announce returns.
    main_.queue.drain();
}

void ShowWalk::deliver() {
    // Finds the simulated screen by machine guid and screen key. Unknown pairs give null, and
    // their states are dropped.
    const auto screen = [&](const std::string& guid, const std::string& key) -> Screen* {
        for (auto& machine : machines_)
            if (auto found = machine->screens.find(key);
                machine->guid == guid && found != machine->screens.end())
                return found->second.get();
        return nullptr;
    };
    // Within one push the broadcast leaves before each machine's own message.
    bool scanned = false;
    // A broadcast SetState carries states, each addressed to keys on several guids. Each addressed
    // screen takes the state under its stamp rule.
    for (const auto& message : playersPort_.drain()) {
        scanned = scanned || std::holds_alternative<GTandrelMessage::Scan>(message.payload);
        if (auto* broadcast = std::get_if<GTandrelMessage::SetState>(&message.payload))
            for (const auto& multi : broadcast->states)
                for (const auto& [guid, keys] : multi.ids)
                    for (const auto& key : keys)
                        if (auto* taker = screen(guid, key))
                            taker->take(multi.state);
    }
    // A scan from the controller is answered by every machine announcing again.
    if (scanned)
        linkMachines();
    for (auto& machine : machines_) {
        bool called = false;
        // A machine's direct StateUpdate gives a state per screen key. A Sub message marks that
        // the machine must announce again.
        for (auto& message : machine->socket.drain()) {
            if (auto* update = std::get_if<GTandrelMessage::StateUpdate>(&message.payload))
                for (const auto& [key, state] : update->states)
                    if (auto* taker = screen(machine->guid, key))
                        taker->take(state);
            called = called || std::holds_alternative<GTandrelMessage::Sub>(message.payload);
        }
        // Drained after each machine's messages, so the controller has handled them before that
        // machine announces again.
        main_.queue.drain();
        if (called)
            announce(*machine);
    }
}

void ShowWalk::settle() {
    QCoreApplication::processEvents();
    // 120 ticks of 0.01 s advance the simulated clock by 1.2 s. Delivering both before and after
    // each advance passes on what the drain sent and what the clock's timers sent.
    for (int tick = 0; tick < 120; ++tick) {
        main_.queue.drain();
        deliver();
        main_.clock.advance(Seconds(0.01));
        deliver();
    }
    // A last round picks up the events and tasks the final tick posted.
    QCoreApplication::processEvents();
    main_.queue.drain();
    deliver();
}

std::optional<std::string> ShowWalk::check() const {
    std::ostringstream wrong;
    const auto& scene = *document_->scene();
    for (const auto& group : scene.groups())
        for (const auto& player : group->players()) {
            // Offline, no screen is checked, only the preview.
            const Screen* screen = online_ ? screenOf(*player) : nullptr;
            if (!screen)
                continue;
            if (!player->server()) {
                wrong << "screen " << player->name() << " of " << group->name() << " is not linked\n";
                continue;
            }
            // The controller's slide number is mapped as a screen maps it, then compared with the
            // slide the screen's player shows.
            const auto live = slideNumbered(*group->composition(), player->slideNumber());
            const auto shown = screen->player.findSlide(std::nullopt);
            if (!live || !shown || live->identifier() != shown->identifier())
                wrong << "screen " << player->name() << " of " << group->name() << " shows " << nameOf(shown)
                      << ", the controller has it on " << nameOf(live) << "\n";
        }
    // The preview must mark as live the slide the previewed player's number leads to, and a
    // selected row must lead to that same slide.
    auto compositor = window_->preview().playback().compositor();
    auto previewed = compositor ? compositor->player() : nullptr;
    if (previewed) {
        const auto live = slideNumbered(*compositor->composition(), previewed->slideNumber());
        const auto shown = compositor->targetSlide();
        if (live != shown)
            wrong << "the preview of " << previewed->name() << " marks " << nameOf(shown)
                  << " live, the controller has it on " << nameOf(live) << "\n";
        const auto& selected = compositor->selectedItems();
        if (!selected.empty()) {
            auto chosen = slideOfSelection(*compositor->composition(), selected.front());
            // A selected mark with no slide after it gives null and is not compared.
            if (chosen && chosen != shown)
                wrong << "the selected row leads to " << nameOf(chosen) << ", the preview marks "
                      << nameOf(shown) << " live\n";
        }
    }
    if (wrong.str().empty())
        return std::nullopt;
    return wrong.str();
}

Json ShowWalk::savedTree() const {
    // Playback places are removed and keys sorted, so two saves of the same show compare equal
    // whatever the playhead or the key order.
    const auto bytes = scenePropertyList(document_->makeDocumentData().codingData);
    return keysInOrder(withoutPlaybackPlaces(parsePlist(bytes)));
}

const ShowWalk::Screen* ShowWalk::screenOf(const Player& player) const {
    const auto& record = player.data();
    // A player without a remote identifier has no simulated screen.
    if (!record.remoteIdentifier)
        return nullptr;
    // A player with remote identifier "2" and network identifier "2@WalkA" matches WalkA's screen
    // "2". The guid must match too, so WalkB's screen "2" is not taken.
    for (const auto& machine : machines_)
        if (record.networkIdentifier == *record.remoteIdentifier + "@" + machine->guid)
            if (auto found = machine->screens.find(*record.remoteIdentifier); found != machine->screens.end())
                return found->second.get();
    return nullptr;
}

std::map<const ShowWalk::Screen*, std::string> ShowWalk::shownSlides() const {
    // Only linked players count, and each screen appears once, with the slide its own player
    // shows.
    std::map<const Screen*, std::string> shown;
    for (const auto& group : document_->scene()->groups())
        for (const auto& player : group->players())
            if (const Screen* screen = player->server() ? screenOf(*player) : nullptr)
                if (auto slide = screen->player.findSlide(std::nullopt))
                    shown.emplace(screen, slide->identifier());
    return shown;
}

std::map<const ShowWalk::Screen*, std::string> ShowWalk::controllerPlaces() const {
    // Unlike shownSlides, this counts players whether linked or not, and gives the slide the
    // controller's number leads to.
    std::map<const Screen*, std::string> places;
    for (const auto& group : document_->scene()->groups())
        for (const auto& player : group->players())
            if (const Screen* screen = screenOf(*player))
                if (auto slide = slideNumbered(*group->composition(), player->slideNumber()))
                    places.emplace(screen, slide->identifier());
    return places;
}

std::optional<std::string> ShowWalk::checkUnmoved(const std::map<const Screen*, std::string>& before,
                                                  Reach reach) const {
    // Performing, undo and redo may move screens, and offline screens are not checked, so only
    // edits and quiet actions are checked here.
    if (reach == Reach::perform || reach == Reach::undo || reach == Reach::redo || !online_)
        return std::nullopt;
    std::ostringstream wrong;
    if (current_->scene() != document_->scene())
        wrong << "the show went offline\n";
    for (const auto& group : document_->scene()->groups())
        for (const auto& player : group->players()) {
            const Screen* screen = screenOf(*player);
            auto was = before.find(screen);
            auto shown = screen ? screen->player.findSlide(std::nullopt) : nullptr;
            // A screen absent from before, showing nothing, or still on the same slide passes.
            if (was == before.end() || !shown || was->second == shown->identifier())
                continue;
            // A screen on no slide number shows the first slide, whichever an edit puts first.
            const bool stillThere =
                group->composition()->slide(was->second) != nullptr && player->slideNumber();
            // For a quiet action any move is wrong. For an edit, a move is wrong only while the
            // old slide still exists and the controller holds a number for the screen. Deleting
            // the slide a screen showed may move it, and so may inserting a new first slide while
            // the screen has no number.
            if (reach == Reach::quiet || stillThere)
                wrong << "screen " << player->name() << " of " << group->name() << " moved from "
                      << was->second << " to " << shown->identifier()
                      << " though nothing was performed (it is on " << player->slideNumber().value_or(0)
                      << " of " << group->composition()->slides().size() << ")\n";
        }
    if (wrong.str().empty())
        return std::nullopt;
    return wrong.str();
}

std::optional<std::string> ShowWalk::checkPutBack(const std::map<const Screen*, std::string>& then) const {
    if (!online_)
        return std::nullopt;
    std::ostringstream wrong;
    // Only screens present both now and in the expectation are compared; a screen with no
    // expectation may show anything.
    for (const auto& [screen, slide] : shownSlides())
        if (auto was = then.find(screen); was != then.end() && was->second != slide)
            wrong << "a screen shows " << slide << ", not " << was->second << " as it did then\n";
    if (wrong.str().empty())
        return std::nullopt;
    return wrong.str();
}

std::map<const ShowWalk::Screen*, std::string>
ShowWalk::stillThere(const std::map<const Screen*, std::string>& shown) const {
    // Identifiers from all groups together, so a slide counts as there if any group holds it.
    std::set<std::string> slides;
    for (const auto& group : document_->scene()->groups())
        if (const auto composition = group->composition())
            for (const auto& slide : composition->slides())
                slides.insert(slide->identifier());
    std::map<const Screen*, std::string> kept;
    for (const auto& [screen, slide] : shown)
        if (slides.count(slide))
            kept.emplace(screen, slide);
    return kept;
}

std::optional<std::string> ShowWalk::step() {
    // 28 actions: 9 row actions, 13 cases in act and 6 in quietAct.
    std::uniform_int_distribution<int> action(0, 27);
    // Snapshots taken before the action; selectRow may take them again partway through it.
    stepStart_ = shownSlides();
    stepStartPlaces_ = controllerPlaces();
    int undoChanges = 0;
    // Counts undo-manager changes during the action and its settling, which tells whether the
    // action left an undo step.
    const ScopedObserver undoSteps(std::string(UndoManager::didChangeNotification),
                                   document_->undoManager().get(),
                                   [&](const Notification&) { ++undoChanges; });
    const Reach reach = act(action(random_));
    settle();
    if (reach == Reach::undo || reach == Reach::redo) {
        // Undo moves an entry from done_ to undone_ and redo moves one the other way, keeping both
        // stacks in step with the undo manager.
        auto& from = reach == Reach::undo ? done_ : undone_;
        auto& to = reach == Reach::undo ? undone_ : done_;
        if (from.empty())
            return "the walk lost count of the undo steps";
        // A screen the step moved goes back with it; the rest stay where the walk left them,
        // wherever their slide is still there. A screen the step took out of the show or brought
        // into it joins its group where the group is.
        const StepPlaces& places = from.back();
        const auto& back = reach == Reach::undo ? places.before : places.after;
        const auto& otherEnd = reach == Reach::undo ? places.after : places.before;
        // Example: the undone step moved screen S from A to B, so before has S on A and after has
        // S on B, and undo expects S on A. A screen in before but not in after left the show in
        // that step, so it is dropped from the expectation.
        auto expected = stillThere(stepStart_);
        for (const auto& [screen, slide] : back)
            if (auto other = otherEnd.find(screen); other == otherEnd.end())
                expected.erase(screen);
            else if (other->second != slide)
                expected[screen] = slide;
        auto wrong = checkPutBack(expected);
        to.push_back(std::move(from.back()));
        from.pop_back();
        if (wrong)
            return wrong;
    } else if (undoChanges > 0 && document_->undoManager()->canUndo()) {
        // Only an action that changed the undo manager and left something to undo records its
        // places. undone_ is cleared so it keeps matching the redo list after a new step.
        done_.push_back({stepStartPlaces_, controllerPlaces()});
        undone_.clear();
    }
    // The unmoved check and the live check run after undo and redo too; checkUnmoved itself skips
    // those.
    if (auto moved = checkUnmoved(stepStart_, reach))
        return moved;
    return check();
}

void ShowWalk::rightClick(QAbstractItemView& list, int row, QAction* choose) {
    // Scrolls the row into view and presses the right button at its centre, then sends the
    // context-menu event directly to the viewport.
    const QModelIndex index = list.model()->index(row, 0);
    list.scrollTo(index);
    const QPoint at = list.visualRect(index).center();
    QTest::mousePress(list.viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.viewport(), &menu);
    // The menu opens without a loop of its own: it is closed (as a click on an item closes it before
    // the item is triggered) once it is up.
    if (auto* popup = QApplication::activePopupWidget()) {
        popup->close();
        if (choose)
            choose->trigger();
    }
    QTest::mouseRelease(list.viewport(), Qt::RightButton, {}, at);
    QCoreApplication::processEvents();
}

ShowWalk::Reach ShowWalk::act(int action) {
    auto& scene = *document_->scene();
    auto& slides = window_->slideList().list();
    auto& players = window_->playerList().list();
    auto undo = document_->undoManager();
    // Uniform over 0 to count - 1.
    const auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
    };
    const auto selectRow = [&](int row) {
        auto* outline = slides.outlineView();
        const QModelIndex index = slides.model().index(row, 0);
        outline->scrollTo(index);
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(index).center());
        // Chosen, the row plays: a step that follows starts from there.
        settle();
        // Taken again so an action that first chooses a row, such as delete or copy, is judged
        // from the slide that choice played.
        stepStart_ = shownSlides();
        stepStartPlaces_ = controllerPlaces();
    };
    // Runs `start` (true when it added its rows at once, or added none); otherwise the step ends once
    // the view has applied the import it began, however long its work off the main thread takes.
    const auto untilImportApplied = [&](const char* what, const std::function<bool()>& start) {
        SlideListController& controller = slides.controller();
        // The previous handler is kept, called by the wrapper and put back afterwards, so the
        // wrapper holding the local ended never outlives this call.
        const auto applies = controller.importDidEnd;
        bool ended = false;
        controller.importDidEnd = [&](const SlideImportResult& result) {
            applies(result);
            ended = true;
        };
        // If start() returns true there is nothing to wait for. Otherwise the walk waits on the
        // main queue until the wrapper sees the end, and logs the action if it never does.
        if (!start() && !ended && !eventually(main_.queue, [&] { return ended; }))
            log_ += std::string("  ") + what + " never ended\n";
        controller.importDidEnd = applies;
    };
    // What the operator does to one row of the slide list, the row chosen at random.
    const std::pair<const char*, std::function<void(int)>> rowActions[] = {
        {"choose row", selectRow},
        {"delete row",
         [&](int row) {
             selectRow(row);
             slides.perform(SlideListCommand::deleteItems);
         }},
        {"rename row",
         [&](int row) {
             slides.model()
                 .item(slides.model().index(row, 0))
                 ->setName("Renamed " + std::to_string(++renames_));
         }},
        {"copy and paste row",
         [&](int row) {
             selectRow(row);
             slides.copySelection();
             // A slide that brings media lands once its files are copied off the main thread.
             const int rows = slides.model().rowCount();
             untilImportApplied("the paste",
                                [&] { return !slides.paste() || slides.model().rowCount() > rows; });
         }},
        {"move row",
         [&](int row) {
             const auto dragged = slideListMimeData({slides.model().item(slides.model().index(row, 0))});
             // The destination runs from 0 to rowCount inclusive, so a drop after the last row is
             // possible.
             const int to = int(pick(std::size_t(slides.model().rowCount()) + 1));
             log_ += "  to " + std::to_string(to) + "\n";
             // Dropped only where the drop logic accepts the move.
             if (slides.drops().operation(*dragged, {}, to, DragSource::thisList, Qt::NoModifier) !=
                 DropOperation::none)
                 slides.drops().drop(*dragged, {}, to, DragSource::thisList, Qt::NoModifier);
         }},
        {"drop a picture at row",
         [&](int row) {
             // Not added at once: the still is decoding off the main thread.
             untilImportApplied("the import",
                                [&] { return slides.importFiles({picture_}, std::size_t(row)); });
         }},
    };
    // Rows are chosen most often, then deleted; renames and moves only edit.
    constexpr int rowActionOf[] = {0, 0, 0, 1, 1, 2, 3, 4, 5};
    constexpr Reach rowActionReach[] = {Reach::perform, Reach::perform, Reach::edit,
                                        Reach::perform, Reach::edit,    Reach::perform};
    constexpr int rowActionCount = int(std::size(rowActionOf));
    if (action < rowActionCount) {
        const int rows = slides.model().rowCount();
        // An empty list gives a quiet step in which nothing is done.
        if (rows == 0)
            return Reach::quiet;
        const int row = int(pick(std::size_t(rows)));
        const auto& [what, run] = rowActions[rowActionOf[action]];
        log_ += std::string(what) + " " + std::to_string(row) + "\n";
        run(row);
        return rowActionReach[rowActionOf[action]];
    }
    std::ostringstream did;
    Reach reach = Reach::edit;
    // Cases 0 to 12 are handled here; higher numbers go to quietAct as 0 to 5.
    switch (action - rowActionCount) {
    case 0: {
        reach = Reach::perform;
        if (scene.cues().empty())
            break;
        auto cue = scene.cues()[pick(scene.cues().size())];
        did << "perform cue " << cue->name();
        scene.goToCue(*cue);
        break;
    }
    case 1:
        reach = Reach::perform;
        did << "go to the next slide";
        goToNeighbourSlide(window_->compositor().get(), Direction::next);
        break;
    // Undo has two cases, so it is drawn twice as often as redo. With nothing to undo, the step
    // stays an edit and is checked as one.
    case 2:
    case 3:
        did << "undo " << undo->undoActionName();
        if (undo->canUndo()) {
            reach = Reach::undo;
            undo->undo();
        }
        break;
    case 4:
        did << "redo " << undo->redoActionName();
        if (undo->canRedo()) {
            reach = Reach::redo;
            undo->redo();
        }
        break;
    case 5:
        // The new row is chosen, and plays.
        reach = Reach::perform;
        did << "add a blank slide";
        slides.perform(SlideListCommand::addBlank);
        break;
    case 6: {
        // Choosing a group must move no screen.
        reach = Reach::quiet;
        const auto& groups = scene.groups();
        auto group = groups[pick(groups.size())];
        did << "choose group " << group->name();
        document_->setSelectedPlayer(group);
        break;
    }
    case 7:
        did << "add a group";
        players.perform(PlayerListCommand::addGroup, {});
        break;
    case 8: {
        // A group or a screen of the scene's, with what it holds.
        std::vector<std::shared_ptr<PlayerItem>> items;
        for (const auto& group : scene.groups()) {
            items.push_back(group);
            for (const auto& player : group->players())
                items.push_back(player);
        }
        // With fewer than two items in the list, nothing is removed and nothing is logged.
        if (items.size() < 2)
            break;
        auto item = items[pick(items.size())];
        did << "remove " << item->kindDisplayName() << " " << item->name();
        players.perform(PlayerListCommand::remove, {item});
        break;
    }
    case 9:
        did << "add a screen";
        players.perform(PlayerListCommand::addPlayer, {});
        break;
    case 10:
        reach = Reach::perform;
        // The walk's own flag is toggled first, so the checks know which way the window was
        // switched.
        online_ = !online_;
        did << (online_ ? "go online" : "go offline");
        window_->perform(online_ ? DocumentCommand::turnOnline : DocumentCommand::turnOffline);
        break;
    case 11: {
        reach = Reach::perform;
        if (scene.cues().empty())
            break;
        auto cue = scene.cues()[pick(scene.cues().size())];
        did << "cue " << cue->name() << " from the remote";
        SceneCueService(document_->scene()).performCue(cue->identifier());
        break;
    }
    case 12: {
        // Performs only when no click in the inspector came after the last one on a list.
        reach = Reach::perform;
        // Either '1' or '2'.
        const char digit = char('1' + pick(2));
        did << "type " << digit << " in the slide list";
        QTest::keyClick(slides.outlineView(), digit);
        break;
    }
    default:
        reach = Reach::quiet;
        quietAct(action - rowActionCount - 13, did);
        break;
    }
    // An action that did nothing leaves no log line.
    if (!did.str().empty())
        log_ += did.str() + "\n";
    return reach;
}

void ShowWalk::quietAct(int action, std::ostringstream& did) {
    auto& slides = window_->slideList().list();
    auto& players = window_->playerList().list();
    auto& layers = window_->layerList().list();
    const auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
    };
    // Each case here has quiet reach, so checkUnmoved reports any screen that moves after it.
    switch (action) {
    case 0: {
        const int rows = slides.model().rowCount();
        if (rows == 0)
            break;
        const int row = int(pick(std::size_t(rows)));
        did << "right-click slide row " << row;
        rightClick(*slides.outlineView(), row);
        break;
    }
    case 1: {
        const int rows = players.model()->rowCount();
        if (rows == 0)
            break;
        const int row = int(pick(std::size_t(rows)));
        did << "right-click group row " << row;
        rightClick(players, row);
        break;
    }
    case 2: {
        const int rows = layers.model().rowCount();
        if (rows == 0)
            break;
        const int row = int(pick(std::size_t(rows)));
        did << "right-click layer row " << row << " and choose it";
        rightClick(*layers.outlineView(), row);
        // The layer row is then selected outright, whatever the context menu did.
        layers.outlineView()->selectionModel()->select(layers.model().index(row, 0),
                                                       QItemSelectionModel::ClearAndSelect);
        break;
    }
    case 3: {
        did << "work in the other document's window and come back";
        // The other window is activated first and then the show's, each waited on until active, so
        // the walk ends with the show's window active again.
        for (auto* worked : {otherWindow_.get(), window_.get()}) {
            worked->activateWindow();
            eventually([&] {
                QCoreApplication::processEvents();
                return worked->isActiveWindow();
            });
        }
        break;
    }
    case 4: {
        // The toolbar's switch of the inspector's panes, then the cue keys.
        const auto segments = window_->toolbarItems().inspectorControl()->findChildren<QToolButton*>();
        // Picks any one of the inspector control's buttons. The '1' then goes to the focused
        // widget, or to the window when nothing has focus.
        const auto segment = pick(std::size_t(segments.size()));
        did << "switch the inspector to pane " << segment << " and type 1";
        QTest::mouseClick(segments[qsizetype(segment)], Qt::LeftButton);
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window_.get(), '1');
        break;
    }
    case 5: {
        did << "open the Insert Cue menu and scroll the slide list";
        QMenu& menu = window_->insertCueMenu();
        // The zero-delay timer fires inside exec's loop and closes the menu, so exec returns.
        QTimer::singleShot(0, &menu, [&menu] { menu.close(); });
        menu.exec(window_->mapToGlobal(QPoint(20, 20)));
        auto* bar = slides.outlineView()->verticalScrollBar();
        // A value from 0 to the bar's maximum.
        bar->setValue(int(pick(std::size_t(bar->maximum()) + 1)));
        break;
    }
    default:
        break;
    }
}

std::optional<std::string> ShowWalk::undoEverything() {
    auto undo = document_->undoManager();
    // Undoes to the bottom of the stack, which buildShow left empty, so the document should match
    // the saved tree.
    while (undo->canUndo())
        undo->undo();
    settle();
    const Json now = savedTree();
    if (now == saved_)
        return std::nullopt;
    // The diff of the two trees, dumped with an indent of 1.
    return "undone, the document differs from the saved one by " + Json::diff(saved_, now).dump(1);
}

} // namespace tandrel::test
