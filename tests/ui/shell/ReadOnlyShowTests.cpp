// A show on a read-only volume: saving it is refused with the show's name and why, the autosave says
// so in the window, and a termination keeps its edits in the recovery folder and says where; where
// its screens are is kept outside it, and a restarted controller finds them there. The
// volume is a small memory file system mounted read-only (as root; skipped where mounting is not
// allowed), so that root, who writes through file permissions, is stopped too.
#include "ShellFixture.h"
#include "document/KeptPlaces.h"
#include "document/SceneCoding.h"
#include "document/ScenePackage.h"
#include "document/ScriptedFormatInteraction.h"
#include "document/ShowRecord.h"
#include "model/PlayerGroup.h"
#include "model/foundation/SystemLog.h"
#include "ui/controls/NoticeBar.h"
#include "ui/shell/ApplicationShell.h"
#include "ui/shell/DocumentController.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

// A folder that is a memory file system of its own; read-only once `seal` is called.
class ReadOnlyVolume {
public:
    explicit ReadOnlyVolume(fs::path folder) : folder_(std::move(folder)) {
        fs::create_directories(folder_);
        if (::mount("tandrel-test", folder_.c_str(), "tmpfs", 0, "size=16m") != 0)
            why_ = std::strerror(errno);
    }
    ~ReadOnlyVolume() {
        if (why_.empty())
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    ReadOnlyVolume(const ReadOnlyVolume&) = delete;
    ReadOnlyVolume& operator=(const ReadOnlyVolume&) = delete;

    // Empty when the volume is mounted.
    const std::string& whyNot() const { return why_; }
    bool seal() {
        return ::mount("tandrel-test", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    fs::path folder_;
    std::string why_;
};

class ReadOnlyShow : public ApplicationShellTest {};

TEST_F(ReadOnlyShow, IsRefusedByNameAndWhyAndItsEditsAreKeptInTheRecoveryFolder) {
    ReadOnlyVolume volume(root.path() / "Volume");
    if (!volume.whyNot().empty())
        GTEST_SKIP() << "no volume of its own can be mounted here: " << volume.whyNot();
    RecordedAlerts alerts;
    ApplicationShell shell(defaults, current, &alerts);
    DocumentController& documents = shell.documents();
    const fs::path recovery = root.path() / "Recovered";
    documents.setRecoveryFolder(recovery);
    const fs::path show = root.path() / "Volume" / "RO1.tandrelscene";
    {
        auto made = SceneDocument::make();
        made->save(show, DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
        made->close();
    }
    ASSERT_TRUE(volume.seal());
    ASSERT_TRUE(documents.openDocument(show));
    settle(documents);
    auto document = documents.documents().front();
    document->scene()->addGroup("Added", 0, true, nullptr);
    ASSERT_TRUE(becomeKey(document));

    documents.saveActiveDocument();
    settle(documents);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "The document “RO1” could not be saved.");
    EXPECT_EQ(
        alerts.shown[0].informativeText,
        "The document “RO1.tandrelscene” could not be saved: the folder “Volume” is on a read-only volume.");
    EXPECT_TRUE(document->isDocumentEdited());

    documents.autosaveDocuments();
    settle(documents);
    const QString notice = windowOf(document)->noticeBar().message();
    EXPECT_TRUE(notice.contains(QStringLiteral("read-only volume"))) << notice.toStdString();

    std::vector<std::string> log;
    const LogSink previous = setLogSink([&](std::string_view line) { log.emplace_back(line); });
    documents.saveEditsWithoutAsking();
    setLogSink(previous);
    const fs::path copy = recovery / "RO1 (Recovered).tandrelscene";
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("were kept in " + copy.string()), std::string::npos) << log.back();
    auto reread = SceneDocument::make();
    reread->open(copy, std::make_shared<ScriptedFormatInteraction>());
    EXPECT_EQ(reread->scene()->groups().size(), document->scene()->groups().size());
    reread->close();
}

// Performing is no edit, so nothing asks the operator: the place goes outside the show, the window
// says so once, and a controller started again opens the show where the screens were last.
TEST_F(ReadOnlyShow, KeepsWhereTheScreensAreOutsideItForTheNextStart) {
    ReadOnlyVolume volume(root.path() / "Volume");
    if (!volume.whyNot().empty())
        GTEST_SKIP() << "no volume of its own can be mounted here: " << volume.whyNot();
    const fs::path show = root.path() / "Volume" / "RO2.tandrelscene";
    {
        auto made = SceneDocument::make();
        loadSceneCodingData(made->scene(), showRecord(2, 1, 4, [](int) { return std::string(); }));
        made->save(show, DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
        made->close();
    }
    const auto packageBefore = scenePropertyList(readScenePackage(show));
    ASSERT_TRUE(volume.seal());
    std::vector<std::int64_t> performed;
    {
        RecordedAlerts alerts;
        ApplicationShell shell(defaults, current, &alerts);
        DocumentController& documents = shell.documents();
        ASSERT_TRUE(documents.openDocument(show));
        settle(documents);
        auto document = documents.documents().front();
        auto perform = [&](std::int64_t first, std::int64_t last) {
            document->scene()->groups().front()->setSlide(first, std::nullopt);
            document->scene()->groups().back()->setSlide(last, std::nullopt);
            main.queue.drain();
            main.clock.advance(SceneDocument::placeWriteDelay * 2);
            main.queue.drain();
            settle(documents);
        };
        perform(3, 2);
        NoticeBar& bar = windowOf(document)->noticeBar();
        EXPECT_TRUE(bar.message().contains(QStringLiteral("kept outside the show")))
            << bar.message().toStdString();
        bar.hide();
        // A second fault beside the first: an edit the operator has not saved yet.
        perform(4, 1);
        document->scene()->groups().front()->setSaturation(0.5);
        perform(2, 4);
        EXPECT_TRUE(bar.isHidden()) << "said again: " << bar.message().toStdString();
        EXPECT_TRUE(alerts.shown.empty());
        for (const auto& group : document->scene()->groups())
            performed.push_back(group->slideNumber().value_or(0));
        EXPECT_EQ(performed, (std::vector<std::int64_t>{2, 4})) << "the edit moved the screens";
    }
    EXPECT_EQ(scenePropertyList(readScenePackage(show)), packageBefore) << "the show was written";

    ApplicationShell shell(defaults, current);
    DocumentController& documents = shell.documents();
    ASSERT_TRUE(documents.openDocument(show));
    settle(documents);
    auto reopened = documents.documents().front();
    std::vector<std::int64_t> found;
    for (const auto& group : reopened->scene()->groups())
        found.push_back(group->slideNumber().value_or(0));
    EXPECT_EQ(found, performed);
    EXPECT_FALSE(reopened->isDocumentEdited());
}

} // namespace
} // namespace tandrel
