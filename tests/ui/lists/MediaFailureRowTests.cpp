// Media a layer names but cannot show: a file missing from the opened package, a picture that does
// not decode. The layer and slide rows carry the reason as soon as the controller knows it, and
// draw the failure sign only on those rows.
#include "LayerListFixture.h"
#include "SlideListFixture.h"

#include "engine/playback/LayerMedia.h"
#include "support/Eventually.h"
#include "support/PngPicture.h"
#include "ui/lists/LayerCellDelegate.h"
#include "ui/lists/RowThumbnails.h"
#include "ui/lists/SlideCellDelegate.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionViewItem>

#include <filesystem>
#include <fstream>

namespace tandrel::test {
namespace {

class AnswersFirstButton final : public DocumentInteraction {
public:
    void askFormatChange(const FormatQuestion&, std::function<void(AlertResponse)> answered) override {
        answered(AlertResponse::firstButton);
    }
    void chooseCopyLocation(const CopyLocationRequest&,
                            std::function<void(CopyLocationAnswer)> answered) override {
        answered({false, std::nullopt});
    }
    void presentError(const DocumentError& error) override { ADD_FAILURE() << error.what(); }
};

// The rows of a reopened package, bound as the document window binds them.
struct ReopenedLists {
    explicit ReopenedLists(const std::filesystem::path& package) {
        document->open(package, std::make_shared<AnswersFirstButton>());
        auto group = document->scene()->groups().front();
        auto composition = group->composition();
        layerCompositor = std::make_shared<FakeListCompositor>(group->players().front());
        layerCompositor->goTo(composition->slides().front());
        layers.setCompositor(layerCompositor);
        slides.setCompositor(std::make_shared<FakeListCompositor>(group, composition));
    }
    QModelIndex layerRow(const std::string& name) const {
        for (auto section : {LayerSection::overlay, LayerSection::base})
            for (const auto& layer : layerModel.layers(section))
                if (layer->name() == name)
                    return layerModel.indexOf(*layer);
        ADD_FAILURE() << "no row " << name;
        return {};
    }
    QString layerFailure(const std::string& name) const {
        return layerRow(name).data(LayerListModel::loadFailureRole).toString();
    }
    QString slideFailure(int row) const {
        return slideModel.index(row, 0).data(SlideListModel::loadFailureRole).toString();
    }

    std::shared_ptr<SceneDocument> document = SceneDocument::make();
    LayerListModel layerModel;
    LayerListController layers{layerModel};
    std::shared_ptr<FakeListCompositor> layerCompositor;
    SlideListModel slideModel;
    SlideListController slides{slideModel};
};

// Whether the failure sign's colour shows inside `area` of a painted row.
bool showsFailureSign(const QImage& row, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = row.pixelColor(x, y);
            if (pixel.red() > 200 && pixel.green() > 120 && pixel.green() < 190 && pixel.blue() < 60)
                return true;
        }
    return false;
}

} // namespace

class MediaFailureRowTest : public LayerListTest {
protected:
    // A saved package: overlays "Kept" (a good picture), "Gone" (its file then removed from the
    // package) and "Spoilt" (its file then replaced by a JPEG that does not decode: one that does
    // not is refused on import); base layer "Lost" on the first slide, its file removed too.
    std::filesystem::path savePackageWithBadMedia() {
        preview(screen(0));
        const std::string spoilt = std::string("\xFF\xD8\xFF\xE0", 4) + "cut short";
        auto overlays = settled(
            controller, controller.importFiles({makeFile("Kept.png", testing::pngPicture(Qt::blue, 8, 8)),
                                                makeFile("Gone.png", testing::pngPicture(Qt::red, 8, 8)),
                                                makeFile("Spoilt.jpg", testing::pngPicture(Qt::gray, 8, 8))},
                                               {LayerSection::overlay, 0}));
        auto bases = settled(
            controller, controller.importFiles({makeFile("Lost.png", testing::pngPicture(Qt::green, 8, 8))},
                                               {LayerSection::base, 0}));
        EXPECT_FALSE(overlays.error || bases.error);
        const auto package = root.path() / "Show.tandrel";
        document->save(package, DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
        for (const auto& removed : Layers{overlays.added.at(1), bases.added.at(0)})
            EXPECT_TRUE(std::filesystem::remove(package / "Media" / *removed->media()));
        std::ofstream(package / "Media" / *overlays.added.at(2)->media(), std::ios::binary) << spoilt;
        return package;
    }
};

TEST_F(MediaFailureRowTest, MissingFilesShowOnTheirRowsWhenThePackageOpens) {
    ReopenedLists lists(savePackageWithBadMedia());
    EXPECT_FALSE(lists.layerFailure("Gone").isEmpty());
    EXPECT_FALSE(lists.layerFailure("Lost").isEmpty());
    EXPECT_TRUE(lists.layerFailure("Kept").isEmpty());
    // The slide row names the base layer that fails; the other slide has none.
    EXPECT_TRUE(lists.slideFailure(0).startsWith("Lost: ")) << lists.slideFailure(0).toStdString();
    EXPECT_TRUE(lists.slideFailure(1).isEmpty());
}

TEST_F(MediaFailureRowTest, AnUndecodablePictureReachesItsRowWhenTheDecodeFails) {
    ReopenedLists lists(savePackageWithBadMedia());
    EXPECT_TRUE(lists.layerFailure("Spoilt").isEmpty()); // at hand until decoded
    QSignalSpy changed(&lists.layerModel, &QAbstractItemModel::dataChanged);
    auto spoilt = lists.layerModel.layer(lists.layerRow("Spoilt"));
    ASSERT_TRUE(spoilt);
    auto source = LayerMedia::makeFrameSource(*spoilt);
    ASSERT_TRUE(source);
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return !lists.layerFailure("Spoilt").isEmpty(); }));
    EXPECT_EQ(lists.layerFailure("Spoilt").toStdString(), "the picture cannot be decoded: it is cut short");
    ASSERT_FALSE(changed.isEmpty()); // the row was told, not found on a later reload
    EXPECT_EQ(changed.back().at(0).value<QModelIndex>(), lists.layerModel.indexOf(*spoilt));
}

TEST_F(MediaFailureRowTest, TheSignIsDrawnOnlyOnFailingRows) {
    ReopenedLists lists(savePackageWithBadMedia());
    RowThumbnails thumbnails([] {});
    LayerCellDelegate layerCells(lists.layerModel, lists.layers, thumbnails);
    SlideCellDelegate slideCells(lists.slideModel, lists.slides, thumbnails);
    auto paintRow = [](QStyledItemDelegate& cells, const QModelIndex& index, int height) {
        QImage row(320, height, QImage::Format_ARGB32);
        row.fill(Qt::white);
        QPainter painter(&row);
        QStyleOptionViewItem option;
        option.rect = row.rect();
        option.palette = QApplication::palette();
        option.font = QApplication::font();
        option.fontMetrics = QFontMetrics(option.font);
        cells.paint(&painter, option, index);
        return row;
    };
    for (const auto& [name, fails] : {std::pair{"Gone", true}, {"Kept", false}, {"Lost", true}}) {
        SCOPED_TRACE(name);
        const QImage row = paintRow(layerCells, lists.layerRow(name), LayerCellDelegate::rowHeight);
        EXPECT_EQ(showsFailureSign(row, LayerCellDelegate::failureRect(row.rect())), fails);
    }
    for (const auto& [slideRow, fails] : {std::pair{0, true}, {1, false}}) {
        SCOPED_TRACE(slideRow);
        const QImage row =
            paintRow(slideCells, lists.slideModel.index(slideRow, 0), SlideCellDelegate::slideRowHeight);
        EXPECT_EQ(showsFailureSign(row, SlideCellDelegate::failureRect(row.rect(), 16.0 / 9.0)), fails);
    }
}

} // namespace tandrel::test
