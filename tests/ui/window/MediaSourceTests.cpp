// The lists' "Add Stream" commands in a document window: each opens the media explorer over the
// window, and the source chosen there becomes a slide or an overlay in one undo step.
#include "WindowFixture.h"

#include "model/Layer.h"
#include "model/foundation/UndoManager.h"
#include "ui/lists/LayerListView.h"
#include "ui/lists/SlideListView.h"
#include "ui/media/MediaExplorerSheet.h"
#include "ui/window/DocumentPanes.h"
#include "ui/window/DocumentToolbar.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace tandrel::test {
namespace {

// The explorer the command opened, typed into as the URL picker would hand it over.
void chooseUrl(QWidget& list, const QString& url) {
    auto* sheet = list.findChild<MediaExplorerSheet*>();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    sheet->openUrlString(url);
    EXPECT_FALSE(sheet->isVisible()) << "a choice ends the sheet";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(WindowTest, AddStreamOpensTheMediaExplorerAndItsChoiceBecomesASlideOrAnOverlay) {
    auto window = makeWindow();
    auto document = makeDocument(1, 1);
    window->setDocument(document);
    window->show();
    auto composition = document->scene()->groups().front()->composition();

    SlideListView& slides = window->slideList().list();
    QAction* addSlide = slides.action(SlideListCommand::addVideoStream);
    EXPECT_TRUE(window->toolbarItems().addButton()->menu()->actions().contains(addSlide))
        << "the toolbar's Add menu reaches it whichever pane has the focus";
    ASSERT_TRUE(addSlide->isEnabled());
    addSlide->trigger();
    chooseUrl(slides, QStringLiteral("http://127.0.0.1:8080/live/stream.m3u8"));
    ASSERT_EQ(composition->slides().size(), 2u);
    auto base = composition->slides().front()->baseLayerForPlayer(std::nullopt);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->name(), "stream");
    EXPECT_EQ(base->kind(), LayerKind::videoStream);
    EXPECT_EQ(base->state().media, "http://127.0.0.1:8080/live/stream.m3u8");
    EXPECT_EQ(document->undoManager()->undoActionName(), "Add Slide");

    LayerListView& layers = window->layerList().list();
    QAction* addOverlay = layers.action(LayerListCommand::addVideoStream);
    ASSERT_TRUE(addOverlay->isEnabled());
    addOverlay->trigger();
    chooseUrl(layers, QStringLiteral("srt://10.0.0.5:9000"));
    ASSERT_EQ(composition->overlayLayers().size(), 1u);
    auto overlay = composition->overlayLayers().begin()->second;
    EXPECT_EQ(overlay->kind(), LayerKind::videoStream);
    EXPECT_EQ(overlay->state().media, "srt://10.0.0.5:9000");
    EXPECT_EQ(document->undoManager()->undoActionName(), "Add Layer");

    // Cancelled, the sheet adds nothing.
    addSlide->trigger();
    auto* sheet = slides.findChild<MediaExplorerSheet*>();
    ASSERT_TRUE(sheet);
    sheet->reject();
    EXPECT_EQ(composition->slides().size(), 2u);
}

} // namespace
} // namespace tandrel::test
