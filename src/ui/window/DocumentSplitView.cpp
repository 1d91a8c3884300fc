#include "ui/window/DocumentSplitView.h"

#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Json.h"
#include "ui/window/DocumentPanes.h"
#include "ui/window/PaneWidths.h"

#include <QLayout>
#include <QScrollArea>
#include <QStyle>

#include <algorithm>
#include <iterator>

namespace tandrel {

namespace {

struct Thickness {
    int minimum;
    int maximum;
};
// Panes 0 to 3: player list, layer list, preview, slide list.
// The layer list may grow as wide as the player list: layer names are file names, often long.
constexpr Thickness paneThickness[] = {{201, 340}, {130, 340}, {200, QWIDGETSIZE_MAX}, {130, 250}};
// Their widths before the window is fitted to its screen.
constexpr int defaultPaneWidths[] = {220, 180, 520, 180};

} // namespace

DocumentSplitView::DocumentSplitView(UserDefaults& defaults, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), defaults_(defaults), playerList_(new PlayerListPane(this)),
      layerList_(new LayerListPane(this)), preview_(new PreviewPane(this)),
      slideList_(new SlideListPane(this)), inspector_(new InspectorView(this)) {
    setObjectName(QLatin1String(autosaveKey));
    for (int index = 0; index < 4; ++index) {
        widget(index)->setMinimumWidth(paneThickness[index].minimum);
        widget(index)->setMaximumWidth(paneThickness[index].maximum);
    }
    inspector_->setMinimumWidth(200);
    setStretchFactor(2, 1);
    for (int index = 0; index < count(); ++index)
        setCollapsible(index, false);
    setSizes({defaultPaneWidths[0], defaultPaneWidths[1], defaultPaneWidths[2], defaultPaneWidths[3], 240});
    inspector_->installEventFilter(this);
    // Each handle is named after the pane on its right, as every control has a name.
    for (int index = 1; index < count(); ++index)
        handle(index)->setObjectName(widget(index)->objectName() + QStringLiteral("SplitHandle"));
    if (auto saved = defaults_.stringForKey(autosaveKey))
        defaultPaneWidths_ = !restoreState(QByteArray::fromBase64(QByteArray::fromStdString(*saved)));
    connect(this, &QSplitter::splitterMoved, this, [this] {
        defaultPaneWidths_ = false;
        defaults_.set(autosaveKey, Json(saveState().toBase64().toStdString()));
    });
}

void DocumentSplitView::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    fitSoon();
}

bool DocumentSplitView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && watched->isWidgetType() &&
        inspector_->isAncestorOf(static_cast<QWidget*>(watched)))
        fitSoon();
    return QSplitter::eventFilter(watched, event);
}

void DocumentSplitView::fitSoon() {
    if (fitPending_)
        return;
    fitPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            fitPending_ = false;
            fitInspectorWidth();
        },
        Qt::QueuedConnection);
}

void DocumentSplitView::fitInspectorWidth() {
    // What the rows need, scroll bar and the margins around each pane's rows included.
    int needed = inspector_->minimumWidth();
    const auto marginsUpTo = [this](QWidget* widget) {
        int margins = 0;
        for (QWidget* inner = widget; inner && inner != inspector_; inner = inner->parentWidget())
            if (QWidget* outer = inner->parentWidget(); outer && outer->layout()) {
                const QMargins around = outer->layout()->contentsMargins();
                margins += around.left() + around.right();
            }
        return margins;
    };
    for (auto* area : inspector_->findChildren<QScrollArea*>())
        if (area->widget()) {
            // Rows that open or close ask the scrolled content for a new layout: the column follows.
            area->widget()->removeEventFilter(this);
            area->widget()->installEventFilter(this);
            needed =
                std::max(needed, area->widget()->sizeHint().width() + 2 * area->frameWidth() +
                                     area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area) +
                                     marginsUpTo(area));
        }
    for (int pane = 0; pane < 3; ++pane)
        if (QWidget* container = inspector_->container(InspectorPane(pane));
            container->findChildren<QScrollArea*>().isEmpty())
            needed = std::max(needed, container->sizeHint().width() + marginsUpTo(container));
    if (needed != inspector_->minimumWidth() || needed != inspector_->maximumWidth()) {
        inspector_->setMinimumWidth(needed);
        inspector_->setMaximumWidth(needed);
    }
    // The preview gives way only down to what its transport bar's labels and pop-ups need.
    const int previewLeast =
        std::max(paneThickness[2].minimum, preview_->layout()->totalMinimumSize().width());
    if (preview_->minimumWidth() != previewLeast)
        preview_->setMinimumWidth(previewLeast);
    fitPaneWidths();
}

void DocumentSplitView::fitPaneWidths() {
    std::vector<PaneLimits> limits;
    for (int index = 0; index < count(); ++index) {
        QWidget* pane = widget(index);
        // A collapsed pane takes no room.
        limits.push_back(pane->isHidden() ? PaneLimits{}
                                          : PaneLimits{pane->minimumWidth(), pane->maximumWidth()});
    }
    int handles = 0;
    for (int index = 1; index < count(); ++index)
        if (!widget(index)->isHidden())
            handles += handleWidth();
    const QList<int> current = sizes();
    std::vector<int> start(current.begin(), current.end());
    if (defaultPaneWidths_)
        std::copy(std::begin(defaultPaneWidths), std::end(defaultPaneWidths), start.begin());
    const std::vector<int> fitted = fittedPaneWidths(start, limits, width() - handles, {2, 3, 1, 0});
    const QList<int> wanted(fitted.begin(), fitted.end());
    if (wanted != current)
        setSizes(wanted);
}

} // namespace tandrel
