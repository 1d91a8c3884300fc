/*
 * Creates the document window's toolbar items once, each a QWidgetAction wrapped around a button,
 * segmented control or pop-up, and lays them out on a QToolBar from a list of identifiers. The
 * constructor fills items_ in creation order, and item() looks identifiers up there. Two
 * identifiers are exceptions: each preview-split identifier gets a new TrackingSeparator on every
 * call, and apply builds spaces fresh. apply clears the toolbar first, so it can run again with
 * another arrangement, and it skips identifiers it cannot resolve.
 */
#include "ui/window/DocumentToolbar.h"

#include "ui/controls/QtText.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/SymbolIcons.h"
#include "ui/window/CueMenu.h"
#include "ui/window/CueSegmentedControl.h"

#include <QComboBox>
#include <QMenu>
#include <QSizePolicy>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>

namespace tandrel {

namespace {

bool isSpace(std::string_view identifier) {
    // Spaces are the only identifiers that apply builds on each use rather than looking up in
    // items_.
    return identifier == toolbarItem::space || identifier == toolbarItem::flexibleSpace;
}

// The toolbar's own spaces: a fixed gap or one that takes what the items leave.
QWidget* makeSpace(std::string_view identifier) {
    auto* spacer = new QWidget;
    if (identifier == toolbarItem::flexibleSpace)
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        spacer->setFixedWidth(16);
    return spacer;
}

// A pop-up that, closed, shows its choice's symbol alone; its list keeps the words. Its width is
// that of a symbol, whichever choice is made.
class SymbolOnlyPopUp final : public QComboBox {
public:
    QSize sizeHint() const override {
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // The text is cleared before the style measures, so the width comes from the icon alone.
        // The height takes the larger of that and an ordinary combo box's, keeping it level with
        // the other items.
        option.currentText.clear();
        const QSize symbol = style()->sizeFromContents(QStyle::CT_ComboBox, &option, iconSize(), this);
        return {symbol.width(), std::max(symbol.height(), QComboBox::sizeHint().height())};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // Clearing the text draws only the choice's icon while closed. The open list still shows
        // each item's words.
        option.currentText.clear();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

} // namespace

std::vector<std::string_view> defaultToolbarItems() {
    using namespace toolbarItem;
    // The default arrangement. The two flexible spaces split the spare width between the middle
    // group and the inspector control.
    return {network, add,   visibility, leadingPreviewSplit,  id,     cueList,       cues,     flexibleSpace,
            reset,   blank, play,       trailingPreviewSplit, addAux, flexibleSpace, inspector};
}

std::vector<std::string_view> allowedToolbarItems() {
    auto identifiers = defaultToolbarItems();
    // The allowed list holds the default items without their spaces, followed by one space and one
    // flexible space. Example: the default's two flexibleSpace entries collapse into the single
    // one appended at the end.
    std::erase_if(identifiers, isSpace);
    identifiers.push_back(toolbarItem::space);
    identifiers.push_back(toolbarItem::flexibleSpace);
    return identifiers;
}

TrackingSeparator::TrackingSeparator(std::string_view identifier, int divider, QObject* parent)
    : QAction(parent), divider_(divider) {
    setObjectName(qt(identifier));
    setSeparator(true);
}

DocumentToolbar::DocumentToolbar(QWidget* owner) : QObject(owner) {
    network_ = makeButton(toolbarItem::network, tr("Network"), false);
    network_->setPopupMode(QToolButton::InstantPopup);
    // InstantPopup opens the menu on press. Menus start empty here.
    network_->setMenu(new QMenu(network_));
    add_ = makeButton(toolbarItem::add, tr("Add"), false);
    add_->setPopupMode(QToolButton::InstantPopup);
    add_->setMenu(new QMenu(add_));
    track_ = new SegmentedControl({tr("ID"), tr("Blank"), tr("Pause")});
    addItem(toolbarItem::track, track_, tr("Track"));
    cueList_ = makeButton(toolbarItem::cueList, tr("Cues"), false);
    cues_ = new CueSegmentedControl;
    addItem(toolbarItem::cues, cues_, tr("Cue Strip"));
    inspector_ = new SegmentedControl({tr("Player"), tr("Layer"), tr("Slide")});
    addItem(toolbarItem::inspector, inspector_, tr("Inspector"));
    play_ = makeButton(toolbarItem::play, tr("Pause"), true);
    reset_ = makeButton(toolbarItem::reset, tr("Rewind"), false);
    id_ = makeButton(toolbarItem::id, tr("ID"), true);
    blank_ = makeButton(toolbarItem::blank, tr("Blank"), true);
    view_ = new SymbolOnlyPopUp;
    view_->addItems({tr("Player View"), tr("Slide View")});
    addItem(toolbarItem::view, view_, tr("View"));
    const auto nameView = [this] {
        view_->setToolTip(view_->currentText());
        view_->setAccessibleName(view_->currentText());
    };
    connect(view_, &QComboBox::currentIndexChanged, view_, nameView);
    // Called once so the tool tip and accessible name match the first choice before any change.
    nameView();
    addAux_ = makeButton(toolbarItem::addAux, tr("Insert"), false);
    addAux_->setPopupMode(QToolButton::InstantPopup);
    addAux_->setMenu(new QMenu(addAux_));
    addAux_->menu()->addAction(tr("Cues"))->setEnabled(false);
    // A disabled "Cues" entry named with cueMenuMarkerName, findable by that object name.
    addAux_->menu()->actions().back()->setObjectName(QLatin1String(cueMenuMarkerName));
    visibility_ = makeButton(toolbarItem::visibility, tr("Sidebar"), false);
    // These show symbols; their names stay in the tool tip and for screen readers. (The network
    // button keeps its word beside its symbol: it says whether the window is online.)
    for (QToolButton* button : {reset_, id_, blank_, play_}) {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setToolTip(button->text());
        button->setAccessibleName(button->text());
    }
    // Icons are set once with a default QColor. updateSymbols can run again with a text colour.
    updateSymbols({});
    // Buttons keep the width of their widest state, so the toolbar does not shift as states change.
    for (QWidget* view : std::initializer_list<QWidget*>{play_, cueList_, id_, blank_, view_})
        view->setMinimumWidth(std::max(view->sizeHint().width(), 53));
}

void DocumentToolbar::updateSymbols(const QColor& text) {
    reset_->setIcon(symbolIcon("backward.end.fill", text));
    id_->setIcon(symbolIcon("number", text));
    blank_->setIcon(symbolIcon("stop.fill", text));
    // Indices 0 and 1 follow the addItems order: Player View, then Slide View.
    view_->setItemIcon(0, symbolIcon("display", text));
    view_->setItemIcon(1, symbolIcon("photo", text));
}

QToolButton* DocumentToolbar::makeButton(std::string_view identifier, const QString& label, bool checkable) {
    auto* button = new QToolButton;
    button->setText(label);
    button->setCheckable(checkable);
    // Every button starts with text beside its icon. The constructor later switches four of them
    // to icon only.
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addItem(identifier, button, label);
    return button;
}

QAction* DocumentToolbar::addItem(std::string_view identifier, QWidget* view, const QString& label) {
    auto* action = new QWidgetAction(this);
    action->setObjectName(qt(identifier));
    action->setText(label);
    // The action and its widget share the identifier as object name. items_ keeps creation order,
    // which is the order item() searches.
    view->setObjectName(qt(identifier));
    action->setDefaultWidget(view);
    items_.emplace_back(identifier, action);
    return action;
}

QAction* DocumentToolbar::item(std::string_view identifier) {
    if (identifier == toolbarItem::leadingPreviewSplit)
        return new TrackingSeparator(identifier, 1, this);
    if (identifier == toolbarItem::trailingPreviewSplit)
        return new TrackingSeparator(identifier, 2, this);
    for (const auto& [itemIdentifier, action] : items_)
        if (itemIdentifier == identifier)
            return action;
    return nullptr;
}

void DocumentToolbar::apply(QToolBar& toolbar, const std::vector<std::string_view>& identifiers) {
    // Clearing first lets the same toolbar be rebuilt from a new identifier list.
    toolbar.clear();
    for (std::string_view identifier : identifiers) {
        if (isSpace(identifier))
            toolbar.addWidget(makeSpace(identifier));
        else if (QAction* action = item(identifier))
            toolbar.addAction(action);
    }
}

} // namespace tandrel
