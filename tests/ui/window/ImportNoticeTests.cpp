// The window's word on imports that wait: nothing for an import that ends within a moment; after
// that moment of an import under way, the first file waiting and how many more wait with it, kept
// up to date as imports begin and end, until none is under way; and the moment counts afresh for
// the next import. The window's notice bar shows it, and leaves a word shown since (a save's, the
// autosave's) where it is.
#include "WindowFixture.h"

#include "media/MediaContainer.h"
#include "media/MediaFileLooks.h"
#include "media/MediaImports.h"
#include "support/Eventually.h"
#include "ui/controls/NoticeBar.h"
#include "ui/window/ImportNotice.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace tandrel::test {
namespace {

namespace fs = std::filesystem;

// Imports into the container whose copies wait until the test lets them go (or the bound of
// eventually() passed).
class HeldImports {
public:
    explicit HeldImports(MediaContainer& container) : container_(container) {
        container.extension<MediaImports>().setCopier(
            [held = held_](const fs::path& source, const fs::path& target, const std::atomic<bool>&) {
                std::unique_lock lock(held->mutex);
                ++held->waiting;
                held->changed.wait_for(lock, eventuallyBound(),
                                       [&] { return held->released || held->passes > 0; });
                if (!held->released && held->passes > 0)
                    --held->passes;
                fs::copy_file(source, target);
            });
    }
    ~HeldImports() { release(); }

    void import(const fs::path& file) {
        container_.extension<MediaImports>().importFiles({file},
                                                         [this](const MediaImports::Outcome&) { ++ended; });
    }
    bool copyWaits(int copies = 1) const {
        std::lock_guard lock(held_->mutex);
        return held_->waiting >= copies;
    }
    // Lets the copy waiting go, and holds the next ones.
    void releaseOne() {
        std::lock_guard lock(held_->mutex);
        ++held_->passes;
        held_->changed.notify_all();
    }
    void release() {
        std::lock_guard lock(held_->mutex);
        held_->released = true;
        held_->changed.notify_all();
    }
    // Copies asked for from now on wait again.
    void hold() {
        std::lock_guard lock(held_->mutex);
        held_->released = false;
        held_->waiting = 0;
    }

    int ended = 0;

private:
    struct Held {
        mutable std::mutex mutex;
        std::condition_variable changed;
        int waiting = 0;
        int passes = 0;
        bool released = false;
    };
    MediaContainer& container_;
    std::shared_ptr<Held> held_ = std::make_shared<Held>();
};

std::string importing(const std::string& first, const std::string& more = "") {
    return "Importing “" + first + "”" + more + "… The show goes on meanwhile.";
}

class ImportNoticeTest : public StagingAreaFixture {
protected:
    void wait(std::chrono::milliseconds time) { mainThread.clock.advance(Seconds(time)); }

    std::shared_ptr<SceneDocument> document = SceneDocument::make();
    std::shared_ptr<MediaContainer> container = document->mediaContainer();
    HeldImports imports{*container};
    std::vector<std::optional<std::string>> told;
    ImportNotice notice{container, [this](const ImportNoticeState& state) { told.push_back(state.text); }};
};

TEST_F(ImportNoticeTest, NamesTheImportThatWaitedLongerThanAMomentUntilNoneIsUnderWay) {
    const std::string one = importing("Held.mov");
    const std::string two = importing("Held.mov", " and 1 more file");
    const std::string three = importing("Held.mov", " and 2 more files");

    imports.import(makeFile("Held.mov"));
    ASSERT_TRUE(eventually([&] { return imports.copyWaits(); }));
    wait(ImportNotice::shownAfter - std::chrono::milliseconds(1));
    EXPECT_EQ(notice.state().text, std::nullopt) << "an import said something within a moment";
    wait(std::chrono::milliseconds(1));
    EXPECT_EQ(notice.state().text, one);

    imports.import(makeFile("Second.mov"));
    EXPECT_EQ(notice.state().text, two) << "a file joining the wait was not counted";
    imports.import(makeFile("Third.mov"));
    EXPECT_EQ(notice.state().text, three);

    imports.release();
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return imports.ended == 3; }));
    EXPECT_EQ(notice.state().text, std::nullopt) << "the notice outlived the imports";
    // The imports end one by one, the oldest first; the notice follows them until the last.
    EXPECT_EQ(told, (std::vector<std::optional<std::string>>{one, two, three,
                                                             importing("Second.mov", " and 1 more file"),
                                                             importing("Third.mov"), std::nullopt}));

    // The moment counts from the next import's start, not from the first one's.
    told.clear();
    imports.hold();
    imports.import(makeFile("Short.mov"));
    ASSERT_TRUE(eventually([&] { return imports.copyWaits(); }));
    wait(ImportNotice::shownAfter / 2);
    imports.release();
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return imports.ended == 4; }));
    imports.hold();
    imports.import(makeFile("Last.mov"));
    ASSERT_TRUE(eventually([&] { return imports.copyWaits(); }));
    wait(ImportNotice::shownAfter / 2 + std::chrono::milliseconds(1));
    EXPECT_EQ(notice.state().text, std::nullopt) << "the moment was counted from an import that ended";
    wait(ImportNotice::shownAfter / 2);
    EXPECT_EQ(notice.state().text, importing("Last.mov"));
    imports.release();
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return imports.ended == 5; }));
    EXPECT_EQ(told, (std::vector<std::optional<std::string>>{importing("Last.mov"), std::nullopt}));
}

// Where the window may not look at dropped files itself, an import first looks at them on the
// import worker, then copies them: the notice names it all along, and the moment is not counted
// afresh between the two.
TEST_F(ImportNoticeTest, AnImportThatLooksAtItsFilesBeforeItsCopiesIsUnderWayThroughout) {
    struct LooksOnWorkers {
        LooksOnWorkers() { MediaFileLooks::setOnWorkers(true); }
        ~LooksOnWorkers() { MediaFileLooks::setOnWorkers(false); }
    } looksOnWorkers;
    const fs::path looked = makeFile("Looked.mov");
    imports.import(makeFile("Held.mov"));
    ASSERT_TRUE(eventually([&] { return imports.copyWaits(); }));
    // Its look waits behind the held copy on the one worker.
    container->extension<MediaImports>().lookAtFiles(
        {looked}, [] {}, [&] { imports.import(looked); });
    wait(ImportNotice::shownAfter);
    EXPECT_EQ(notice.state().text, importing("Held.mov", " and 1 more file"));

    told.clear();
    imports.releaseOne();
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return imports.ended == 1 && imports.copyWaits(2); }));
    mainThread.queue.drain();
    EXPECT_EQ(notice.state().text, importing("Looked.mov"))
        << "the notice went between the look and the copy";
    for (const auto& text : told)
        EXPECT_NE(text, std::nullopt) << "the notice went between the look and the copy";
    imports.release();
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return imports.ended == 2; }));
    EXPECT_EQ(notice.state().text, std::nullopt);
}

class ImportNoticeWindowTest : public WindowTest {};

TEST_F(ImportNoticeWindowTest, TheBarNamesAWaitingImportAndLeavesAWordShownSince) {
    const auto window = makeWindow();
    const auto document = makeDocument(1);
    window->setDocument(document);
    NoticeBar& bar = window->noticeBar();
    HeldImports imports(*document->mediaContainer());
    const auto advance = [&] { mainThread.clock.advance(Seconds(ImportNotice::shownAfter)); };

    imports.import(makeFile("Held.mov"));
    ASSERT_TRUE(eventually([&] { return imports.copyWaits(); }));
    advance();
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.message().toStdString(), importing("Held.mov"));
    imports.release();
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return imports.ended == 1; }));
    EXPECT_TRUE(bar.isHidden()) << "the bar outlived the import";

    // A word of the saves comes while an import waits: the import neither takes its place nor hides it.
    imports.hold();
    imports.import(makeFile("Under.mov"));
    ASSERT_TRUE(eventually([&] { return imports.copyWaits(); }));
    advance();
    const QString saved = QStringLiteral("The document “Show” is saved.");
    window->showNotice(saved);
    imports.import(makeFile("Joining.mov"));
    EXPECT_EQ(bar.message(), saved) << "the import took the place of a later word";
    imports.release();
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return imports.ended == 3; }));
    EXPECT_FALSE(bar.isHidden()) << "the import's end hid another word";
    EXPECT_EQ(bar.message(), saved);
}

} // namespace
} // namespace tandrel::test
