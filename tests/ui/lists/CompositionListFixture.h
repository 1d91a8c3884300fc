#pragma once
// What the layer and slide list tests share: a document with one group of screens, and a
// compositor that plays nothing: the test says which slide the preview is on and reads what the
// list selected and where it sent the preview.
#include "document/SceneDocument.h"
#include "model/Composition.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/UndoManager.h"
#include "model/records/PlayerData.h"
#include "support/Eventually.h"
#include "support/PngPicture.h"
#include "support/StagingAreaFixture.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/lists/CompositionListController.h"
#include "ui/lists/CompositionListDrops.h"
#include "ui/lists/SlideListCompositor.h"

#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <optional>

namespace tandrel::test {

class FakeListCompositor final : public SlideListCompositor {
public:
    // `played`: the composition the preview plays; none: the previewed item's.
    explicit FakeListCompositor(std::shared_ptr<PlayerItem> item,
                                std::shared_ptr<Composition> played = nullptr)
        : item_(std::move(item)), played_(played  ? std::move(played)
                                          : item_ ? item_->composition()
                                                  : nullptr) {}
    std::shared_ptr<PlayerItem> player() const override { return item_; }
    std::shared_ptr<Slide> currentSlide() const override { return plays ? liveSlide() : shown; }
    std::optional<std::string> playerID() const override {
        return std::dynamic_pointer_cast<Player>(item_) ? std::optional(item_->identifier()) : std::nullopt;
    }
    const std::vector<std::shared_ptr<Layer>>& selectedLayers() const override { return layers_; }
    void setSelectedLayers(std::vector<std::shared_ptr<Layer>> layers) override {
        ++selectionWrites;
        if (layers == layers_)
            return;
        layers_ = std::move(layers);
        NotificationCenter::defaultCenter().post(currentLayerDidChangeNotification, this);
    }
    void updateLoadingState() override { ++loadingUpdates; }
    ObjectIdentity notificationSender() const override { return this; }
    std::shared_ptr<Composition> playedComposition() const override { return played_; }
    const std::vector<std::shared_ptr<Item>>& selectedItems() const override { return items_; }
    void setSelectedItems(std::vector<std::shared_ptr<Item>> items) override {
        items_ = std::move(items);
        if (auto number = plays && !items_.empty() ? numberOf(items_.front()) : std::nullopt)
            item_->setSlide(number, std::nullopt);
        NotificationCenter::defaultCenter().post(currentItemDidChangeNotification, this);
    }
    void showSlide(const std::shared_ptr<Slide>& slide) override {
        shown = slide;
        if (auto number = plays ? numberOf(slide) : std::nullopt)
            item_->moveToSlide(*number);
    }
    double canvasAspect() const override { return aspect; }

    // The preview goes to the slide and says so.
    void goTo(std::shared_ptr<Slide> slide) {
        shown = std::move(slide);
        NotificationCenter::defaultCenter().post(currentSlideDidChangeNotification, this);
    }

    std::shared_ptr<Slide> shown;
    // Plays as the window's compositor does: a chosen slide goes live, and a slide shown moves the
    // item's screens there; the current slide is the one the item is on.
    bool plays = false;
    double aspect = 16.0 / 9.0;
    int selectionWrites = 0;
    int loadingUpdates = 0;

private:
    std::optional<std::int64_t> numberOf(const std::shared_ptr<Item>& item) const {
        auto slide = std::dynamic_pointer_cast<Slide>(item);
        auto index = slide ? played_->indexOfSlide(*slide) : std::nullopt;
        return index ? std::optional(std::int64_t(*index) + 1) : std::nullopt;
    }
    std::shared_ptr<Slide> liveSlide() const {
        const auto& slides = played_->slides();
        const auto number = item_->slideNumber().value_or(1);
        return number >= 1 && number <= std::int64_t(slides.size()) ? slides[std::size_t(number - 1)]
                                                                    : nullptr;
    }

    std::shared_ptr<PlayerItem> item_;
    std::shared_ptr<Composition> played_;
    std::vector<std::shared_ptr<Layer>> layers_;
    std::vector<std::shared_ptr<Item>> items_;
};

class CompositionListTest : public StagingAreaFixture {
protected:
    explicit CompositionListTest(int screens) {
        widgetTestApplication();
        auto& scene = *document->scene();
        group = scene.groups().front();
        for (int player = 0; player < screens; ++player)
            scene.insertPlayer(PlayerData{}, group, false, nullptr);
    }
    ~CompositionListTest() override { mainThread.queue.drain(); }

    std::shared_ptr<Composition> composition() const { return group->composition(); }
    // Ends the main queue's turn: what comes next is another undo step.
    void nextTurn() { mainThread.queue.drain(); }
    UndoManager& undo() const { return *document->undoManager(); }
    // Lets the check of the rows after a row-by-row edit run.
    void passReloadDelay() { mainThread.clock.advance(Seconds(CompositionListController::reloadDelay)); }
    // The outcome of an import once its stills were decoded off the main thread, as the controller
    // tells it; at once when it did not wait.
    template <class Controller, class Result> Result settled(Controller& controller, Result started) {
        if (!started.pending)
            return started;
        std::optional<Result> ended;
        controller.importDidEnd = [&ended](const Result& result) { ended = result; };
        EXPECT_TRUE(eventually(mainThread.queue, [&] { return ended.has_value(); }))
            << "the import never ended";
        controller.importDidEnd = nullptr;
        return ended.value_or(Result{});
    }
    // The outcome of a drop once the media it copies are stored, as the controller tells it (its
    // import outcome `Result`); at once when it did not wait.
    template <class Result, class Controller>
    ListDropResult settledDrop(Controller& controller, const ListDropResult& started) {
        if (!started.pending)
            return started;
        const Result ended = settled(controller, Result{.pending = true});
        return {.changed = !ended.added.empty(), .error = ended.error};
    }
    // A small picture file outside every document, as the desktop would hold it.
    std::filesystem::path desktopPicture(const std::string& name) {
        const auto file = root.path() / "desktop" / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << testing::pngPicture(Qt::red, 8, 8);
        return file;
    }
    // What a drag of the files from the desktop carries.
    static std::unique_ptr<QMimeData> filesData(const std::vector<std::filesystem::path>& files) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const auto& file : files)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        data->setUrls(urls);
        return data;
    }

    std::shared_ptr<SceneDocument> document = SceneDocument::make();
    std::shared_ptr<PlayerGroup> group;
};

} // namespace tandrel::test
