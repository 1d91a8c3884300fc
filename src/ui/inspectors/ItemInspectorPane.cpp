/*
 * Shows the selected item in the item inspector. With an item, it shows a name field beside the
 * item's symbol, a details line and a quick key line; without one, a No Selection label. refresh
 * rebuilds every widget from itemInspectorState. It runs when the item data changes and on each
 * data-change notification of the item's cue. A name the operator finishes typing is written back
 * through takeItemName. installInspectorPanes places this pane and the layer pane into their
 * columns.
 */
#include "ui/inspectors/ItemInspectorPane.h"

#include "model/Cue.h"
#include "model/foundation/UserDefaults.h"
#include "ui/controls/ControlRole.h"
#include "ui/controls/FinishTyping.h"
#include "ui/controls/QtText.h"
#include "ui/controls/SymbolIcons.h"
#include "ui/inspectors/InspectorForm.h"
#include "ui/inspectors/LayerInspectorPane.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace tandrel {
namespace {

// The picture's symbol; none without item.
std::string_view iconSymbol(ItemInspectorState::Icon icon) {
    switch (icon) {
    case ItemInspectorState::Icon::none:
        return {};
    case ItemInspectorState::Icon::slide:
        return "play.rectangle";
    case ItemInspectorState::Icon::cueMark:
        return "sparkle";
    case ItemInspectorState::Icon::other:
        return "questionmark";
    }
    return {};
}

// This size serves both as the icon label's fixed size and as the size the symbol is drawn at.
constexpr int iconSize = 22;

} // namespace

ItemInspectorPane::ItemInspectorPane(QWidget* parent)
    : FollowingPane(parent), stack_(withRole(new QWidget(this), QStringLiteral("itemStack"))),
      noSelection_(withRole(new QLabel(tr("No Selection"), this), QStringLiteral("noSelectionView"))),
      header_(withRole(new QLabel(this), QStringLiteral("infoSectionHeader"))) {
    withRole(this, QStringLiteral("itemInspector"));
    noSelection_->setAlignment(Qt::AlignCenter);
    auto* rows = new QVBoxLayout(stack_);
    rows->setContentsMargins(0, 0, 0, 0);
    // No sections: the item has too little to fold.
    InspectorForm form(*stack_, UserDefaults::standard(), {});
    QWidget* nameRow = form.addLine();
    icon_ = withRole(new QLabel(nameRow), QStringLiteral("iconView"));
    name_ = withRole(new QLineEdit(nameRow), QStringLiteral("nameTextField"));
    icon_->setFixedSize(iconSize, iconSize);
    nameRow->layout()->addWidget(icon_);
    // The name field takes the row's spare width after the fixed-size icon.
    static_cast<QHBoxLayout*>(nameRow->layout())->addWidget(name_, 1);
    details_ = form.addRow(withRole(new QLabel(stack_), QStringLiteral("detailsLabel")));
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    quickKeyRow_ = form.addLine(QStringLiteral("quickKeyRow"));
    quickKey_ = withRole(new QLabel(quickKeyRow_), QStringLiteral("quickKeyLabel"));
    form.addLabel(quickKeyRow_, tr("Quick Key:"));
    static_cast<QHBoxLayout*>(quickKeyRow_->layout())->addWidget(quickKey_, 1);

    // The header, the item rows and the No Selection label stack vertically; refresh hides one of
    // the last two.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header_);
    layout->addWidget(stack_);
    layout->addWidget(noSelection_);
    connect(name_, &QLineEdit::editingFinished, this, &ItemInspectorPane::takeName);
    holdWhileTyping();
    viewDidLoad();
}

void ItemInspectorPane::udpateForItemData() {
    // A cue mark shows its cue's place in the show.
    cueObserver_ = cue() ? ScopedObserver(std::string(Cue::dataDidChangeNotification), cue(),
                                          [this](const Notification&) { refresh(); })
                         : ScopedObserver();
    refresh();
}

void ItemInspectorPane::itemWillChange() {
    // Any name still being typed is finished while the old item is current, so takeName writes it
    // to the item it was typed for.
    finishTypingWithin(*this);
}

void ItemInspectorPane::refresh() {
    state_ = itemInspectorState(item().get(), cue().get());
    const auto symbol = iconSymbol(state_.icon);
    // No symbol, as for no item, clears the picture. Otherwise the symbol is drawn in the window
    // text colour at the widget's pixel ratio.
    icon_->setPixmap(symbol.empty()
                         ? QPixmap()
                         : symbolPixmap(symbol, QSize(iconSize, iconSize),
                                        palette().color(QPalette::WindowText), devicePixelRatioF()));
    stack_->setHidden(!state_.showsItem);
    noSelection_->setHidden(state_.showsItem);
    name_->setEnabled(state_.nameEnabled);
    if (!isTyping()) // a change of the item's state leaves a name being typed as it is
        name_->setText(qt(state_.name));
    details_->setText(qt(state_.details));
    quickKey_->setText(qt(state_.quickKey));
    // The header and the quick key row's visibility are optional in the state; when absent, the
    // widget keeps what it showed last.
    if (state_.header)
        header_->setText(qt(*state_.header));
    if (state_.quickKeyRowShown)
        quickKeyRow_->setHidden(!*state_.quickKeyRowShown);
}

void ItemInspectorPane::takeName() {
    // The field then shows the text takeItemName returns, not necessarily what was typed.
    name_->setText(qt(takeItemName(item().get(), name_->text().toStdString())));
}

void installInspectorPanes(QWidget& layerContainer, QWidget& itemContainer) {
    // `stretch`: a pane that scrolls takes the column's height.
    auto install = [](QWidget* container, auto make, int stretch) {
        // qobject_cast gives null for any layout that is not a QBoxLayout, so each container must
        // have a box layout whose last item is the stretch.
        auto* layout = qobject_cast<QBoxLayout*>(container->layout());
        // Above the stretch that keeps the column's content at the top.
        layout->insertWidget(layout->count() - 1, make(container), stretch);
        // After the insert, the last item is the stretch. For a stretching pane its stretch is set
        // to 0, so the pane and not the spacer takes the spare height.
        if (stretch > 0)
            layout->setStretch(layout->count() - 1, 0);
    };
    install(
        &layerContainer,
        [](QWidget* container) { return new LayerInspectorPane(UserDefaults::standard(), container); }, 1);
    install(
        &itemContainer, [](QWidget* container) { return new ItemInspectorPane(container); }, 0);
}

} // namespace tandrel
