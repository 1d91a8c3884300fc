// A show on a read-only volume: saving it is refused with the show's name and why, the autosave says
// so in the window, and a termination keeps its edits in the recovery folder and says where. The
// volume is a small memory file system mounted read-only (as root; skipped where mounting is not
// allowed), so that root, who writes through file permissions, is stopped too.
#include "ShellFixture.h"
#include "document/ScriptedFormatInteraction.h"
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

} // namespace
} // namespace tandrel
