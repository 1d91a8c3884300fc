/*
 * Builds the cue list popup and wires its widgets to a CueListController that it owns. Outline
 * selection changes go to the controller; after each controller reload, selectSelectedCueRow puts
 * the selection back, with applyingSelection_ keeping that from echoing. The name field renames
 * through the controller and shows the text it returns. Drags carry only the selected cue, and
 * drops are decoded into cue records and handed to the controller. Model resets and removals
 * resize the popup and switch between the outline and the empty note.
 */
#include "ui/lists/CueListPopover.h"

#include "document/SceneDocument.h"
#include "model/Cue.h"
#include "ui/controls/QtText.h"
#include "ui/lists/DragDropOutlineView.h"
#include "ui/lists/PasteboardRecords.h"
#include "ui/lists/SlidePasteboardData.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tandrel {

namespace {

std::vector<CueData> cueRecords(const QMimeData& data, DragSource source) {
    // A drag from outside the program is read with the outside origin; drags from this list or
    // another document are read as this program's.
    return readPasteboardRecords<CueData>(data, cuePasteboardType(),
                                          source == DragSource::outside ? PasteboardOrigin::outside
                                                                        : PasteboardOrigin::thisProgram);
}

// The cue's name with its digit key at the right edge.
class CueCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        // Empty for cues past the tenth, which have no key.
        const QString key = index.data(CueListController::quickKeyRole).toString();
        if (key.isEmpty())
            return;
        painter->save();
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        painter->drawText(option.rect.adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, key);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The 29 pixel minimum matches the per-row height outlineHeight assumes.
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(0, 29));
    }
};

} // namespace

CueListPopover::CueListPopover(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setObjectName(QStringLiteral("cueList"));
    setFrameShape(QFrame::StyledPanel);
    // Closing deletes the popover, so each one is shown once.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    outline_ = new DragDropOutlineView(this);
    outline_->setObjectName(QStringLiteral("cueListOutline"));
    // One cue at a time, replacing the outline's extended default; drags and commands act on the
    // one selected cue.
    outline_->setSelectionMode(QAbstractItemView::SingleSelection);
    outline_->setModel(&controller_);
    outline_->setItemDelegate(new CueCellDelegate(outline_));
    outline_->installEventFilter(this);
    empty_ = new QLabel(tr("No Cues"), this);
    empty_->setObjectName(QStringLiteral("cueListEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("cueName"));
    layout->addWidget(outline_);
    layout->addWidget(empty_);
    layout->addWidget(name_);

    controller_.selectSelectedCueRow = [this] { selectSelectedCueRow(); };
    connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Selection changes made by selectSelectedCueRow are skipped; otherwise setSelectedCue
        // would reload and select again, in a loop.
        if (applyingSelection_)
            return;
        const QModelIndexList rows = outline_->selectionModel()->selectedRows();
        // An emptied selection clears the selected cue.
        controller_.setSelectedCue(rows.isEmpty() ? nullptr : controller_.cue(rows.front()));
    });
    connect(outline_, &QAbstractItemView::doubleClicked, this, [this] { performSelectedCue(); });
    connect(name_, &QLineEdit::editingFinished, this,
            [this] { name_->setText(qt(controller_.renameSelectedCue(name_->text().toStdString()))); });
    outline_->dragData = [this]() -> std::unique_ptr<QMimeData> {
        const auto& cue = controller_.selectedCue();
        // Without a selected cue nothing is dragged.
        return cue ? cueMimeData({cue}) : nullptr;
    };
    outline_->dropOperation = [this](const QMimeData& data, const QModelIndex&, int row, DragSource source,
                                     Qt::KeyboardModifiers modifiers) {
        return controller_.dropOperation(cueRecords(data, source), row, source, modifiers);
    };
    outline_->performDrop = [this](const QMimeData& data, const QModelIndex& parent, int row,
                                   DragSource source, Qt::KeyboardModifiers modifiers) {
        // A drop on a row lands after it.
        const int index = parent.isValid() ? parent.row() + 1 : row;
        return controller_.drop(cueRecords(data, source), index, source, modifiers);
    };
    // Resets come from reload and removals from deleteSelectedCue; both change the cue count that
    // the height depends on.
    connect(&controller_, &QAbstractItemModel::modelReset, this, [this] { updateSize(); });
    connect(&controller_, &QAbstractItemModel::rowsRemoved, this, [this] { updateSize(); });
    // Without a scene this gives a one-row outline, and the empty note stays hidden because
    // showsEmptyNote needs a scene.
    updateSize();
}

void CueListPopover::setDocument(const std::shared_ptr<SceneDocument>& document) {
    controller_.setScene(document ? document->scene() : nullptr,
                         document ? document->undoManager() : nullptr);
}

void CueListPopover::popUp(QWidget* anchor) {
    adjustSize();
    // The popup's top-left goes to the anchor's bottom-left, in global coordinates.
    move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    show();
    // Focus on the outline sends its keys through eventFilter.
    outline_->setFocus();
}

void CueListPopover::updateSize() {
    outline_->setFixedHeight(int(controller_.outlineHeight()));
    empty_->setVisible(controller_.showsEmptyNote());
    // Exactly one of the note and the outline is visible.
    outline_->setVisible(!controller_.showsEmptyNote());
    showSelectedCueName();
    adjustSize();
}

void CueListPopover::selectSelectedCueRow() {
    const auto& cue = controller_.selectedCue();
    const QModelIndex row = cue ? controller_.indexOf(*cue) : QModelIndex();
    // The flag spans the selection change so the selectionChanged handler ignores it.
    applyingSelection_ = true;
    outline_->selectExactly(row.isValid() ? std::vector<QModelIndex>{row} : std::vector<QModelIndex>{});
    applyingSelection_ = false;
    showSelectedCueName();
}

void CueListPopover::showSelectedCueName() {
    const auto& cue = controller_.selectedCue();
    // Text being typed is not overwritten by a reload.
    if (!name_->hasFocus())
        name_->setText(cue ? qt(cue->name()) : QString());
    name_->setEnabled(cue != nullptr);
}

void CueListPopover::performSelectedCue() {
    // With WA_DeleteOnClose, closing here also deletes the popover.
    if (controller_.performSelectedCue())
        close();
}

bool CueListPopover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == outline_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The key is taken even when no cue is selected, where the delete does nothing.
        if (key->matches(QKeySequence::Delete) || key->key() == Qt::Key_Backspace) {
            controller_.deleteSelectedCue();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            performSelectedCue();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace tandrel
