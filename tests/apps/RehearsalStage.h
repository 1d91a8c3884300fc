#pragma once
// The stage of the show rehearsals: a virtual venue network (the controller's host, then one host
// per player), the controller's X display and the first player's, the real programs started on
// their hosts with fresh homes, the players' announcements read by scanning them from the test's
// own address on the link, the show's document and media, the first player's picture compared
// with the engine's render of the same composition, and the show's timeline. Each run works in a
// folder under the build folder that stays, with the logs and screenshots, when the test fails.
#include "GatewayEndpointFixture.h"

#include "model/foundation/coding/Json.h"
#include "model/records/GNodeInfo.h"
#include "support/ManualMainQueue.h"
#include "support/PlaybackPlaces.h"
#include "support/RawHTTPClient.h"
#include "support/VirtualDisplay.h"
#include "support/VirtualNetwork.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

class ProgramWidgets;
class SceneDocument;
namespace test {

class PlayerRendering;

// The ports the programs take on their own hosts.
inline constexpr std::uint16_t mediaServerPort = 48184;
inline constexpr std::uint16_t playerPort = 44188;
inline constexpr int controllerHost = 0;

struct ShowPackage {
    QString path;
    std::string rollCue = "RollCue01";
    std::string glassCue = "GlassCue01";
};

// What of the show the operator builds in the window instead of finding it in the document.
struct OperatorBuilds {
    bool screens = false; // the groups' screens, linked to the players found
    bool cues = false;    // the two cues and their marks
    bool slides = false;  // group A's slides, dropped as files, and where its overlay shows
};

using ScreenCondition = std::function<bool(const GScreenInfo&)>;
ScreenCondition onSlide(std::int64_t slide);
ScreenCondition onPlayingSlide(std::int64_t slide);

class RehearsalStage : public ::testing::Test {
protected:
    // `extraHosts`: hosts beyond the controller's and the three players'.
    explicit RehearsalStage(int extraHosts = 0);
    ~RehearsalStage() override;
    void SetUp() override;
    void TearDown() override;

    VirtualNetwork& network() { return *network_; }
    QString controllerDisplay() const { return controllerDisplay_->name(); }
    const std::filesystem::path& work() const { return work_; }
    static int playerHost(int player) { return 1 + player; }
    static std::string guid(int player);

    // --- The show's document ---
    // Makes the still, the clip, the picture with transparency and the keyed overlay; false when
    // ffmpeg cannot make the clip.
    bool prepareShowMedia();
    // Groups "A" (the first two players) and "B" (the third), each playing a still, the clip after
    // the cue "Roll" and the picture with transparency after the cue "Glass", group A under the
    // keyed overlay, and, with `lightPlayers`, group "C" of that many players after the third
    // (slides without layers, the same cues); written as the package "Show" with its media, without
    // what the operator builds.
    ShowPackage buildShowPackage(int lightPlayers = 0, OperatorBuilds operatorBuilds = {});
    // The package's "Scene.plist" as a tree.
    static Json sceneTree(const QString& package);

    // --- Programs ---
    // Player 0 shows its window on its own display; the others run headless.
    void startPlayer(int player, int host = -1);
    void killPlayer(int player);
    // Starts the player again while its old process, stopped, still holds its ports (as one slow to
    // end after kill -9 does), and kills the old one once the new one has said it awaits them.
    void restartPlayerOverItsOldProcess(int player);
    // Terminates the players still running; each must end with 0 (noted on the timeline).
    void stopPlayers();
    void startController(const QStringList& arguments);
    // Sends `signal` (none: waits for the controller to end by itself); whether it ended with 0,
    // which the timeline notes (the test fails when not).
    bool stopController(int signal);
    qint64 controllerProcessId() const { return controller_.processId(); }
    // The controller's staging folders left in its cache.
    QStringList stagingFolders() const;
    // Processes still running on any host.
    std::vector<int> processesLeft() const;

    // The operator adds the players the controller found on the network to the group on row
    // `groupRow` of the player list ("Add Player…" and the picker, all it offers), until each of
    // `players` has taken a state: only they may be running and not yet in the show.
    bool addPlayersToGroup(const QString& window, int groupRow, const std::vector<int>& players);
    // The operator drops the still, the clip and the picture with transparency onto group A's slide
    // list and ticks the overlay's box in the layer list on each; the show read back from the saved
    // package, whose media names the dropped files took, for the pictures and the cached clip.
    bool dropSlides(const QString& window, const ShowPackage& show);
    // The operator adds a cue above the second slide and another above the third of group A (the
    // toolbar's Add ▸ Add Cue), and inserts both at the same places in group B (Add ▸ Insert Cue);
    // their identifiers, read from the show saved.
    bool markCues(const QString& window, ShowPackage& show);
    // The operator performs a cue with its digit key in the document window.
    void pressCueKey(const QString& window, const QString& digit);
    // The operator saves the show with Ctrl+S; the tree written.
    Json saveShow(const QString& window, const QString& package);
    // The saved package holds the tree built (but for what the performance fills in).
    bool expectSameDocument(const QString& package, const Json& built);

    // Waits for the controller to show the window titled exactly `title` on its display (into
    // `window`), for as long as it makes progress.
    ::testing::AssertionResult controllerWindowShown(const QString& title, QString& window);
    // Waits for `condition` for as long as the programs work towards it (the controller's CPU time
    // and its widget probe's answers, the players' CPU time); fails with what it last saw of them.
    ::testing::AssertionResult programsReach(const std::function<bool()>& condition);

    // --- What the players announce ---
    // Whose work a wait on a player counts as progress: the player's, or the controller's too, for a
    // state the controller has yet to send (it may first have to find and link the player again).
    enum class WaitOn { player, playerAndController };
    bool eventuallyAnnounced(int player, const ScreenCondition& condition, WaitOn waitOn = WaitOn::player);
    // The last announcement of a player's node, or none.
    std::optional<GNodeInfo> announcedNode(int player) const;
    // Every player meets the condition (each noted on the timeline).
    void expectEveryPlayer(const ScreenCondition& condition, const std::string& event,
                           const std::string& expected, WaitOn waitOn = WaitOn::player);
    // Performs `cue` through the remote page, asking to hear once the controller has performed it:
    // 200 then, 202 when the controller was too busy for the wait (it took the cue and performs it
    // when free); none when the controller did not answer.
    std::optional<RawHTTPResponse> performCueRemotely(const std::string& cue);
    // Whether the answer is one of those two.
    static bool cueTaken(const std::optional<RawHTTPResponse>& answer);
    // Performs `cue` through the remote page and notes its answer on the timeline as `event`, with how
    // long it took: 200 within the page's wait, or 202 once the controller's main thread was held past
    // it. Either is right; what the show holds to is that the screens then follow, which the caller
    // waits for on the controller's work too. False (the test failed) when neither came.
    bool performCueRemotely(const std::string& cue, const std::string& event);
    // Scans the players once and reads their answers.
    void keepWatching();
    // What the player last announced, and how long ago.
    std::string describe(int player) const;
    // The slide (from 0) of the state a player last saved for its screen; none before it saved one.
    std::optional<std::int64_t> savedSlide(int player) const;
    // The file called `name` in a player's cache folder, wherever it lies; none when there is none.
    std::optional<std::filesystem::path> inPlayerCache(int player, const std::string& name) const;
    // The clip in a player's cache: its path and inode; none when it holds no copy.
    std::optional<std::pair<std::filesystem::path, std::uint64_t>> cachedClip(int player) const;

    // --- Pictures ---
    // The first player's screen (group A) compared with the engine's render of the slide.
    void expectPictureMatches(std::int64_t slide, const std::string& what);

    // --- Timeline ---
    void note(const std::string& event, const std::string& expected, const std::string& seen);
    // Notes the step and fails the test when `ok` is false; `seen` defaults to the expected, or
    // to the last announcement read when the step failed.
    bool expect(bool ok, const std::string& event, const std::string& expected, std::string seen = {});

    std::vector<std::unique_ptr<QProcess>> players_;

private:
    struct Step {
        double at;
        std::string event, expected, seen;
        bool ok;
    };
    // Clicks `row` of the controller's item view `list` until it shows selected; noted on the
    // timeline as `what`.
    bool selectRow(const QString& list, const QString& row, const std::string& what);
    // The operator selects the group on row `groupRow` of the player list, its slides shown.
    void selectGroup(const QString& window, int groupRow);
    void startProgram(QProcess& process, int host, const QString& program, const QStringList& arguments,
                      const std::string& log, const QString& display, const QString& widgetProbe = {});

    int extraHosts_;
    std::unique_ptr<VirtualNetwork> network_;
    std::unique_ptr<VirtualDisplay> controllerDisplay_;
    std::unique_ptr<VirtualDisplay> playerDisplay_;
    // Where the controller's widgets are, and the operator's hands on them.
    std::unique_ptr<ProgramWidgets> controllerWidgets_;
    std::filesystem::path work_;
    FakeMainThread main_;
    std::shared_ptr<SceneDocument> document_;
    std::unique_ptr<PlayerRendering> rendering_;
    std::string clipName_;
    std::vector<std::string> stillNames_;
    std::map<std::string, std::filesystem::path> media_;
    QProcess controller_;
    std::unique_ptr<tandrel::testing::PeerSocket> watcher_;
    std::map<std::string, GNodeInfo> announced_; // by guid
    std::map<std::string, std::chrono::steady_clock::time_point> heard_;
    std::string lastFailure_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastScan_;
    std::vector<Step> timeline_;
    int pictures_ = 0;
};

} // namespace test
} // namespace tandrel
