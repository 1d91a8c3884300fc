/*
 * Builds the document window's list, preview and inspector panes, each a vertical layout under a
 * bold title, and connects each one to the document controller found through the pane. The three
 * list panes pass their list view to OutlinePane::addList, then send the list's selection
 * callbacks to the controller's inspector and its media-source requests to the media explorer. The
 * layer, slide and preview panes read the controller's compositor again in compositorDidChange
 * before handing on to DocumentPane. The preview also subscribes again to the previewed item and
 * to the compositor's slide changes, and either one rewrites its caption. The inspector stacks
 * three titled containers with separators between neighbours, and only the player container starts
 * visible.
 */
#include "ui/window/DocumentPanes.h"

#include "app/Alert.h"
#include "document/SceneDocument.h"
#include "model/Composition.h"
#include "model/Item.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "model/foundation/UserDefaults.h"
#include "ui/controls/ListOutlineView.h"
#include "ui/controls/QtText.h"
#include "ui/controls/SmallControls.h"
#include "ui/editing/PlaybackCompositor.h"
#include "ui/editing/WindowCompositor.h"
#include "ui/lists/LayerListView.h"
#include "ui/lists/PlayerListModel.h"
#include "ui/lists/PlayerListView.h"
#include "ui/lists/SlideListView.h"
#include "ui/media/MediaExplorerSheet.h"
#include "ui/preview/PlaybackPreview.h"
#include "ui/window/AlertSheet.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace tandrel {

namespace {

QLabel* makeTitle(const QString& title, QWidget* parent) {
    auto* label = new QLabel(title, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Follows pane to controller to compositor to player and returns null at the first missing link,
// so callers only have to check the result.
std::shared_ptr<PlayerItem> previewedItem(const QWidget& pane) {
    auto* controller = sceneDocumentController(pane);
    auto compositor = controller ? controller->compositor() : nullptr;
    return compositor ? compositor->player() : nullptr;
}

// Runs `refresh` whenever the previewed item's data changes (its slide, its playing state).
ScopedObserver observePreviewedItem(const QWidget& pane, std::function<void()> refresh) {
    auto item = previewedItem(pane);
    // With no previewed item there is nothing to observe, so an empty observer is returned.
    if (!item)
        return {};
    return ScopedObserver(std::string(PlayerItem::dataDidChangeNotification), item,
                          [refresh = std::move(refresh)](const Notification&) { refresh(); });
}

} // namespace

OutlinePane::OutlinePane(const QString& title, const QString& name, QWidget* parent) : DocumentPane(parent) {
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    // The title becomes the first row, so a list added later by addList sits beneath it.
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(makeTitle(title, this));
}

void OutlinePane::addList(ListOutlineView* view, QWidget* list) {
    // The view is named after the pane: "playerList" gives "playerListOutline".
    view->setObjectName(objectName() + QStringLiteral("Outline"));
    // A null `list` puts the view itself in the layout. Stretch 1 gives the list the height the
    // title leaves. The cast relies on the constructor having installed a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addWidget(list ? list : view, 1);
    outline_ = view;
}

PlayerListPane::PlayerListPane(QWidget* parent)
    : OutlinePane(tr("Players"), QStringLiteral("playerList"), parent) {
    auto* model = new PlayerListModel;
    // The pane passes itself as the view's PlayerListHost, so it answers the view's requests for
    // the document, the inspector, alerts, the picker and the manager window.
    list_ = new PlayerListView(*model, *this, this);
    // The view owns its model, so the model outlives every signal the view can still receive.
    model->setParent(list_);
    addList(list_);
}

void PlayerListPane::sceneDocumentDidChange() {
    // The list updates for the new document before the base DocumentPane handling runs.
    list_->sceneDocumentDidChange();
    DocumentPane::sceneDocumentDidChange();
}

std::shared_ptr<SceneDocument> PlayerListPane::sceneDocument() const {
    return tandrel::sceneDocument(*this);
}

void PlayerListPane::showPlayerInspector() {
    if (auto* controller = sceneDocumentController(*this))
        controller->showInspector(InspectorPane::player);
}

void PlayerListPane::presentAlert(const Alert& alert) {
    // The sheet attaches to the top-level window, not to the pane, under a fixed object name.
    presentAlertSheet(window(), alert, QStringLiteral("playerListAlert"));
}

LayerListPane::LayerListPane(QWidget* parent)
    : OutlinePane(tr("Layers"), QStringLiteral("layerList"), parent), list_(new LayerListView(this)) {
    addList(list_->outlineView(), list_);
    // Selecting layers switches the inspector to its layer pane. Without a controller the
    // selection changes nothing else.
    list_->didSelectLayers = [this] {
        if (auto* controller = sceneDocumentController(*this))
            controller->showInspector(InspectorPane::layer);
    };
    list_->chooseMediaSource = [this](LayerSection section) {
        // A choice that arrives after the list is gone adds nothing.
        presentMediaExplorer(list_, UserDefaults::standard(),
                             [list = QPointer<LayerListView>(list_), section](const SlideData_v1& record) {
                                 if (list)
                                     list->addChosenSource(record, section);
                             });
    };
    // Runs once the callbacks are set, before any compositor is attached.
    list_->updateActions();
}

void LayerListPane::compositorDidChange() {
    auto* controller = sceneDocumentController(*this);
    // Without a controller the list receives null, so it drops the compositor it had.
    list_->setCompositor(controller ? controller->compositor() : nullptr);
    DocumentPane::compositorDidChange();
}

SlideListPane::SlideListPane(QWidget* parent)
    : OutlinePane(tr("Slides"), QStringLiteral("slideList"), parent), list_(new SlideListView(this)) {
    addList(list_->outlineView(), list_);
    list_->didSelectItems = [this] {
        if (auto* controller = sceneDocumentController(*this))
            controller->showInspector(InspectorPane::item);
    };
    // Unlike the layer list, no section travels with the choice: the chosen record goes straight
    // to the slide list.
    list_->chooseMediaSource = [this] {
        presentMediaExplorer(list_, UserDefaults::standard(),
                             [list = QPointer<SlideListView>(list_)](const SlideData_v1& record) {
                                 if (list)
                                     list->addChosenSource(record);
                             });
    };
    list_->updateActions();
}

void SlideListPane::compositorDidChange() {
    auto* controller = sceneDocumentController(*this);
    list_->setCompositor(controller ? controller->compositor() : nullptr);
    DocumentPane::compositorDidChange();
}

PreviewPane::PreviewPane(QWidget* parent) : DocumentPane(parent) {
    setObjectName(QStringLiteral("preview"));
    auto* layout = new QVBoxLayout(this);
    caption_ = new ElidingLabel(this);
    caption_->setObjectName(QStringLiteral("previewCaption"));
    caption_->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption_);
    playback_ = new PlaybackPreview(this);
    // Stretch 1 gives the playback view all the height the one-line caption leaves.
    layout->addWidget(playback_, 1);
}

QString PreviewPane::caption() const {
    return caption_->text();
}

void PreviewPane::compositorDidChange() {
    auto* controller = sceneDocumentController(*this);
    const auto windowCompositor = controller ? controller->compositor() : nullptr;
    // Only a PlaybackCompositor has a manager to draw. Any other compositor, or none, leaves the
    // playback view with a null manager.
    auto* compositor = dynamic_cast<PlaybackCompositor*>(windowCompositor.get());
    playback_->setCompositor(compositor ? compositor->manager() : nullptr);
    // Assigning the new observers replaces the ones made for the previous compositor.
    playerDataObserver_ = observePreviewedItem(*this, [this] { refresh(); });
    // The slide that plays names the caption, whether or not the item has stored a slide number.
    slideObserver_ = windowCompositor
                         ? ScopedObserver(std::string(WindowCompositor::currentSlideDidChangeNotification),
                                          windowCompositor->notificationSender(),
                                          [this](const Notification&) { refresh(); })
                         : ScopedObserver();
    // The observers fire only on later changes, so the caption is written once now.
    refresh();
    DocumentPane::compositorDidChange();
}

void PreviewPane::refresh() {
    auto item = previewedItem(*this);
    if (!item) {
        caption_->setText(tr("No player selected"));
        return;
    }
    auto* controller = sceneDocumentController(*this);
    auto compositor = controller ? controller->compositor() : nullptr;
    auto slide = compositor ? compositor->currentSlide() : nullptr;
    auto composition = compositor ? compositor->playedComposition() : nullptr;
    auto index = slide && composition ? composition->indexOfSlide(*slide) : std::nullopt;
    // The caption has two lines: the item's name, then the 1-based position of the current slide
    // in the played composition. Example: index 2 gives "Slide 3". A missing slide or composition,
    // or a slide not in that composition, gives "No slide".
    caption_->setText(qt(item->name()) + QStringLiteral("\n") +
                      (index ? tr("Slide %1").arg(*index + 1) : tr("No slide")));
}

InspectorView::InspectorView(QWidget* parent) : DocumentPane(parent) {
    setObjectName(QStringLiteral("inspector"));
    auto* layout = new QVBoxLayout(this);
    const QString titles[] = {tr("Player"), tr("Layer"), tr("Slide")};
    // Runs three times, once per inspector pane.
    for (std::size_t pane = 0; pane < containers_.size(); ++pane) {
        auto* container = new QWidget(this);
        auto* inner = new QVBoxLayout(container);
        titles_[pane] = makeTitle(titles[pane], container);
        titles_[pane]->setObjectName(QStringLiteral("inspectorTitle%1").arg(pane));
        inner->addWidget(titles_[pane]);
        inner->addStretch(1);
        container->setHidden(pane != 0);
        // For panes 1 and 2 a separator goes in before the container, giving the order container
        // 0, separator 0, container 1, separator 1, container 2. So separators_[pane - 1] lies
        // above `pane` and below its predecessor.
        if (pane > 0) {
            auto* separator = new QFrame(this);
            separator->setObjectName(QStringLiteral("inspectorSeparator%1").arg(pane));
            separator->setFrameShape(QFrame::HLine);
            layout->addWidget(separator);
            separators_[pane - 1] = separator;
        }
        layout->addWidget(container, 1);
        containers_[pane] = container;
    }
    // Only pane 0 is visible at this point, so both separators start hidden.
    updateSeparators();
}

void InspectorView::setTitle(InspectorPane pane, const QString& title) {
    titles_[std::size_t(pane)]->setText(title);
}

QString InspectorView::title(InspectorPane pane) const {
    return titles_[std::size_t(pane)]->text();
}

void InspectorView::updateSeparators() {
    for (std::size_t index = 0; index < separators_.size(); ++index)
        separators_[index]->setHidden(containers_[index]->isHidden() || containers_[index + 1]->isHidden());
}

bool InspectorView::allPanesHidden() const {
    return std::all_of(containers_.begin(), containers_.end(),
                       [](QWidget* container) { return container->isHidden(); });
}

} // namespace tandrel
