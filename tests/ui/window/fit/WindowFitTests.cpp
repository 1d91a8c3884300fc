// The document window at the two screen sizes operators meet (1280 × 800 and 1920 × 1080), read from
// its own widget tree: the first window fills the screen's free area; the inspector column is as
// wide as its rows need, so its pop-ups, fields and buttons lie whole in its viewport with no
// horizontal scroll bar and no text cut; the transport bar's and the lists' controls lie whole in
// their panes, and on the larger screen the layer and slide names show whole; and widths kept from a run on
// the larger screen fit the smaller one, the preview giving way first; a slide with a very long
// file name for its name leaves the window within its screen. Each size leaves a screenshot in the
// test's working folder.
#include "../WindowFixture.h"

#include "model/Layer.h"
#include "model/foundation/NotificationCenter.h"
#include "model/records/LayerState.h"
#include "support/TestOutput.h"
#include "ui/controls/SectionHeaderView.h"
#include "ui/inspectors/ItemInspectorPane.h"
#include "ui/inspectors/PlayerInspectorPane.h"
#include "ui/lists/LayerCellDelegate.h"
#include "ui/lists/LayerListCompositor.h"
#include "ui/lists/SlideCellDelegate.h"
#include "ui/transport/TransportBar.h"
#include "ui/window/DocumentPanes.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <fstream>

namespace tandrel::test {
namespace {

// Two screens side by side, chosen before the application starts.
const bool screensChosen = [] {
    const std::string file =
        QDir::temp().filePath(QStringLiteral("tandrel-window-fit-screens.json")).toStdString();
    std::ofstream(file)
        << R"({"screens": [)"
        << R"({"name": "small", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96},)"
        << R"({"name": "large", "x": 1280, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96}]})";
    // Replaces the plain offscreen platform the test scripts choose; another platform is kept.
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    if (chosen.isEmpty() || chosen == "offscreen")
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(file));
    return true;
}();

// What keeps a control from showing whole, or none.
std::optional<std::string> cutShort(QWidget& control, QWidget& viewport) {
    const QRect inViewport(control.mapTo(&viewport, QPoint(0, 0)), control.size());
    const std::string name =
        control.metaObject()->className() + std::string(" ") + control.objectName().toStdString() + " \"" +
        (qobject_cast<QLabel*>(&control) ? qobject_cast<QLabel*>(&control)->text().toStdString()
                                         : std::string()) +
        "\"";
    if (inViewport.left() < 0 || inViewport.right() > viewport.width() - 1)
        return name + " lies outside its pane (" + std::to_string(inViewport.left()) + ".." +
               std::to_string(inViewport.right()) + " of " + std::to_string(viewport.width()) + ")";
    auto* label = qobject_cast<QLabel*>(&control);
    const bool hasText =
        (label && !label->text().isEmpty() && !label->wordWrap() && label->pixmap().isNull()) ||
        qobject_cast<QComboBox*>(&control) ||
        (qobject_cast<QAbstractButton*>(&control) &&
         !qobject_cast<QAbstractButton*>(&control)->text().isEmpty());
    if (hasText && control.width() < control.sizeHint().width())
        return name + " is cut to " + std::to_string(control.width()) + " of " +
               std::to_string(control.sizeHint().width());
    return std::nullopt;
}

std::vector<std::string> controlsCutShort(QWidget& pane, QWidget& viewport) {
    std::vector<std::string> faults;
    for (QWidget* control : pane.findChildren<QWidget*>()) {
        const bool isControl = qobject_cast<QLabel*>(control) || qobject_cast<QAbstractButton*>(control) ||
                               qobject_cast<QComboBox*>(control) ||
                               qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QLineEdit*>(control);
        // Fields inside spin boxes and pop-ups belong to them.
        const bool inner = qobject_cast<QAbstractSpinBox*>(control->parentWidget()) ||
                           qobject_cast<QComboBox*>(control->parentWidget());
        if (isControl && !inner && control->isVisibleTo(pane.window()) && control->isVisible())
            if (auto fault = cutShort(*control, viewport))
                faults.push_back(*fault);
    }
    return faults;
}

// The layer and slide names their rows cut short.
std::vector<std::string> namesCutShort(QWidget& list) {
    std::vector<std::string> cut;
    for (auto* view : list.findChildren<QAbstractItemView*>()) {
        auto* layers = dynamic_cast<LayerCellDelegate*>(view->itemDelegate());
        auto* slides = dynamic_cast<SlideCellDelegate*>(view->itemDelegate());
        if (!layers && !slides)
            continue;
        std::vector<QModelIndex> parents{QModelIndex()};
        while (!parents.empty()) {
            const QModelIndex parent = parents.back();
            parents.pop_back();
            for (int row = 0; row < view->model()->rowCount(parent); ++row) {
                const QModelIndex index = view->model()->index(row, 0, parent);
                parents.push_back(index);
                QStyleOptionViewItem option;
                option.rect = view->visualRect(index);
                const QRect name = layers ? layers->nameRect(option, index) : slides->nameRect(option, index);
                const QString text = index.data().toString();
                if (option.rect.isValid() && !name.isEmpty() &&
                    view->fontMetrics().horizontalAdvance(text) > name.width())
                    cut.push_back(text.toStdString() + " in " + std::to_string(name.width()) + " px");
            }
        }
    }
    return cut;
}

class WindowFitTest : public WindowTest {
protected:
    static std::shared_ptr<SceneDocument> filledDocument() {
        auto document = makeDocument(2, 3, 4);
        auto composition = document->scene()->groups().front()->composition();
        for (int number = 1; number <= 6; ++number) {
            auto slide = composition->insertSlide(
                "S" + std::to_string(number), SlideState{.name = "Slide number " + std::to_string(number)},
                std::size_t(number - 1), nullptr);
            slide->insertBaseLayer(std::nullopt, LayerState{.name = "stage_background_loop.mov"}, 0, nullptr);
        }
        composition->insertOverlayLayer("O1", LayerState{.name = "overlay_lower_third_logo.png"}, 0, nullptr);
        composition->insertOverlayLayer("O2", LayerState{.name = "overlay_countdown.mov"}, 1, nullptr);
        return document;
    }

    std::unique_ptr<SceneDocumentWindowController> openOn(QScreen& screen) {
        auto window = makeWindow();
        auto& inspector = window->inspector();
        installInspectorPanes(*inspector.container(InspectorPane::layer),
                              *inspector.container(InspectorPane::item));
        installPlayerInspectorPane(*inspector.container(InspectorPane::player), defaults, nullptr);
        installTransportBar(window->preview());
        window->setDocument(filledDocument());
        window->setScreen(&screen);
        window->move(screen.availableGeometry().topLeft());
        window->show();
        settleLayout();
        // Every inspector section open: each row has to fit.
        // (A refresh may replace sections: only those still there are opened.)
        std::vector<QPointer<SectionHeaderView>> sections;
        for (auto* widget : window->inspector().findChildren<QWidget*>())
            if (auto* section = dynamic_cast<SectionHeaderView*>(widget))
                sections.emplace_back(section);
        for (const auto& section : sections)
            if (section && section->isCollapsed() && section->isVisible())
                section->disclosureButton()->click();
        settleLayout();
        return window;
    }

    static void settleLayout() {
        for (int turn = 0; turn < 5; ++turn)
            QApplication::processEvents();
    }

    // None on a platform other than the two-screen offscreen one.
    static QScreen* screenNamed(const char* name) {
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->name() == QLatin1String(name))
                return screen;
        return nullptr;
    }

    static void expectWhole(SceneDocumentWindowController& window, const std::string& size) {
        SCOPED_TRACE(size);
        InspectorView& inspector = window.inspector();
        for (auto* area : inspector.findChildren<QScrollArea*>()) {
            if (!area->isVisible())
                continue;
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << area->objectName().toStdString();
            for (const auto& fault : controlsCutShort(*area->widget(), *area->viewport()))
                ADD_FAILURE() << "inspector: " << fault;
        }
        for (const auto& fault : controlsCutShort(inspector, inspector))
            ADD_FAILURE() << "inspector: " << fault;
        if (auto* transport = window.preview().findChild<QWidget*>(QStringLiteral("transportBar"));
            transport && transport->isVisible())
            for (const auto& fault : controlsCutShort(*transport, *transport))
                ADD_FAILURE() << "transport bar: " << fault;
        for (QWidget* list :
             {static_cast<QWidget*>(&window.playerList()), static_cast<QWidget*>(&window.layerList()),
              static_cast<QWidget*>(&window.slideList())}) {
            for (auto* area : list->findChildren<QAbstractScrollArea*>())
                EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << list->objectName().toStdString();
            for (const auto& fault : controlsCutShort(*list, *list))
                ADD_FAILURE() << list->objectName().toStdString() << ": " << fault;
        }
        const QList<int> widths = window.splitter().sizes();
        for (int pane = 0; pane < window.splitter().count(); ++pane)
            EXPECT_GE(widths[pane], window.splitter().widget(pane)->minimumWidth()) << "pane " << pane;
    }
};

TEST_F(WindowFitTest, TheFirstWindowFillsEachScreenAndShowsItsControlsWhole) {
    if (!screenNamed("small") || !screenNamed("large"))
        GTEST_SKIP() << "needs the offscreen platform with the test's two screens";
    for (const char* name : {"small", "large"}) {
        QScreen& screen = *screenNamed(name);
        auto window = openOn(screen);
        const QString size = QStringLiteral("%1x%2").arg(screen.size().width()).arg(screen.size().height());
        EXPECT_TRUE(screen.availableGeometry().contains(window->frameGeometry())) << name;
        EXPECT_GE(window->frameGeometry().width(), screen.availableGeometry().width() * 9 / 10) << name;
        EXPECT_GE(window->frameGeometry().height(), screen.availableGeometry().height() * 9 / 10) << name;
        expectWhole(*window, size.toStdString());
        // On the smaller screen the lists are at their least widths, where long names are cut.
        if (std::string(name) == "large")
            for (QWidget* list :
                 {static_cast<QWidget*>(&window->layerList()), static_cast<QWidget*>(&window->slideList())})
                for (const auto& cut : namesCutShort(*list))
                    ADD_FAILURE() << list->objectName().toStdString() << " cuts the name " << cut;
        window->grab().save(testOutputPath(QStringLiteral("document-window-%1.png").arg(size)));
    }
}

TEST_F(WindowFitTest, WidthsKeptOnALargeScreenFitASmallOne) {
    if (!screenNamed("small") || !screenNamed("large"))
        GTEST_SKIP() << "needs the offscreen platform with the test's two screens";
    {
        auto large = openOn(*screenNamed("large"));
        QSplitter& splitter = large->splitter();
        splitter.setSizes({340, 250, 900, 250, splitter.sizes().back()});
        emit splitter.splitterMoved(300, 1); // as the operator's drag does: the widths are kept
    }
    auto small = openOn(*screenNamed("small"));
    expectWhole(*small, "1280x800 after 1920x1080");
    const QList<int> widths = small->splitter().sizes();
    EXPECT_GE(widths[3], 130) << "the slide list keeps room for its names";
}

TEST_F(WindowFitTest, ALongFileNameNeverWidensTheWindowPastItsScreen) {
    QScreen* screen = screenNamed("small");
    if (!screen)
        GTEST_SKIP() << "needs the offscreen platform with the test's two screens";
    auto window = openOn(*screen);
    // A picture dropped with a 222-character name: its slide, its base layer and its media bear it.
    const std::string name = std::string(218, 'n') + ".png";
    auto composition = window->sceneDocument()->scene()->groups().front()->composition();
    auto slide = composition->insertSlide("L", SlideState{.name = name}, 0, nullptr);
    auto layer = slide->insertBaseLayer(
        std::nullopt, LayerState{.name = name, .kind = LayerKind::imageFile, .media = name}, 0, nullptr);
    // The preview on it, the slide and its layer in the inspectors.
    ASSERT_FALSE(compositors.empty());
    auto& compositor = *compositors.back();
    compositor.showSlide(slide);
    compositor.setSelectedItems({slide});
    compositor.setSelectedLayers({layer});
    for (auto change : {SlideListCompositor::currentItemDidChangeNotification,
                        LayerListCompositor::currentLayerDidChangeNotification,
                        LayerListCompositor::currentSlideDidChangeNotification})
        NotificationCenter::defaultCenter().post(change, compositor.notificationSender());
    for (auto pane : {InspectorPane::layer, InspectorPane::item}) {
        window->showInspector(pane);
        settleLayout();
        EXPECT_TRUE(screen->availableGeometry().contains(window->frameGeometry()))
            << window->frameGeometry().width() << " px wide on a screen of "
            << screen->availableGeometry().width();
        EXPECT_LE(window->minimumSizeHint().width(), screen->availableGeometry().width());
    }
    window->grab().save(testOutputPath(QStringLiteral("document-window-long-name.png")));
}

} // namespace
} // namespace tandrel::test
