/*
 * Dialog that shows the presenter's rows in a two-column table and forwards input to it. Each
 * event (a poll tick, a current-row change, a change in the capture device list, showing the
 * sheet) updates the presenter first and then calls apply. apply rebuilds the table only when the
 * rows differ from the ones last shown, then copies the selection and the Choose button's state.
 * NDI sources are looked for only while the sheet is shown, and a successful choice, URL or file
 * closes the sheet with accept.
 */
#include "ui/media/MediaExplorerSheet.h"

#include "engine/capture/CaptureDevice.h"
#include "engine/capture/NdiFinder.h"
#include "media/StillImageKinds.h"
#include "ui/controls/CompletionsWaitForQuestions.h"
#include "ui/controls/QtText.h"
#include "ui/media/UrlPickerSheet.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace tandrel {

namespace {

// The NDI vendor's site, linked from the notice under the sources.
constexpr const char* ndiWebAddress = "https://ndi.video/";

} // namespace

MediaExplorerSheet::MediaExplorerSheet(UserDefaults& defaults, CaptureDeviceList& captureDevices,
                                       MediaExplorerPresenter::SlideLoader slideLoader, QWidget* parent)
    : QDialog(parent), presenter_(defaults, captureDevices, std::move(slideLoader)) {
    setObjectName(QStringLiteral("mediaExplorerSheet"));
    setWindowTitle(QStringLiteral("Choose Media"));
    // Window modality blocks only the parent window while the sheet is open.
    setWindowModality(Qt::WindowModal);
    resize(520, 380);

    model_ = new QStandardItemModel(this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("sourcesTable"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Single selection matches the presenter, which holds at most one selected row.
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setShowGrid(false);
    table_->horizontalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();

    // Without the NDI library no source is ever found; say so rather than list nothing without a
    // word.
    auto* ndiStatus = new QLabel(
        QStringLiteral("NDI sources of other computers are not listed: the NDI library is not part "
                       "of this build."),
        this);
    ndiStatus->setObjectName(QStringLiteral("ndiStatusLabel"));
    ndiStatus->setWordWrap(true);

    auto* openFileButton = new QPushButton(QStringLiteral("Open File\u2026"), this);
    openFileButton->setObjectName(QStringLiteral("openFileButton"));
    auto* openUrlButton = new QPushButton(QStringLiteral("Open URL\u2026"), this);
    openUrlButton->setObjectName(QStringLiteral("openUrlButton"));
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    chooseButton_ = new QPushButton(QStringLiteral("Choose"), this);
    chooseButton_->setObjectName(QStringLiteral("chooseButton"));
    // As the default button, Return triggers Choose, which closes nothing when no item is
    // selected.
    chooseButton_->setDefault(true);

    auto* footer = new QHBoxLayout;
    footer->addWidget(openFileButton);
    footer->addWidget(openUrlButton);
    footer->addStretch();
    footer->addWidget(cancelButton);
    footer->addWidget(chooseButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addWidget(ndiStatus);
    layout->addLayout(footer);

    refreshTimer_ = new QTimer(this);
    refreshTimer_->setObjectName(QStringLiteral("refreshTimer"));
    // The finder's interval is in seconds and the timer takes milliseconds.
    refreshTimer_->setInterval(int(NdiFinder::pollInterval * 1000));
    connect(refreshTimer_, &QTimer::timeout, this, [this] {
        // The table is redrawn only when the poll changed the rows.
        if (presenter_.poll())
            apply();
    });
    connect(openFileButton, &QPushButton::clicked, this, &MediaExplorerSheet::openFileDialog);
    connect(openUrlButton, &QPushButton::clicked, this, &MediaExplorerSheet::openUrlPicker);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(chooseButton_, &QPushButton::clicked, this, &MediaExplorerSheet::chooseSelection);
    // Headers and footers fail select, so double-clicking them chooses nothing.
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (presenter_.select(std::size_t(index.row())))
            chooseSelection();
    });
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // An invalid index, as when the current row is cleared, clears the presenter's
                // selection.
                presenter_.select(current.isValid() ? std::optional<std::size_t>(current.row())
                                                    : std::nullopt);
                apply();
            });
    // A change in the device list rereads the capture rows and redraws.
    captureObservation_ = captureDevices.observe([this] {
        presenter_.refreshCaptureDevices();
        apply();
    });
    // The first apply fills the table with the recent and capture rows before the sheet is shown.
    apply();
}

MediaExplorerSheet::~MediaExplorerSheet() = default;

void MediaExplorerSheet::showEvent(QShowEvent* event) {
    // A new finder on each showing, so sources from an earlier showing are not kept.
    presenter_.startFindingSources(std::make_unique<NdiFinder>());
    refreshTimer_->start();
    apply();
    QDialog::showEvent(event);
}

void MediaExplorerSheet::hideEvent(QHideEvent* event) {
    // The timer stops first; a poll after the finder is gone would do nothing anyway.
    refreshTimer_->stop();
    presenter_.stopFindingSources();
    QDialog::hideEvent(event);
}

void MediaExplorerSheet::apply() {
    const MediaExplorerState& state = presenter_.state();
    // Rebuilding only on a change keeps the footer's label widget and the spans when a poll or
    // selection leaves the rows as they were.
    if (state.rows != shownRows_)
        rebuildTable();
    // Blocking signals keeps setCurrentIndex from firing currentRowChanged, which would call
    // select and apply again.
    const QSignalBlocker blocker(table_->selectionModel());
    if (state.selectedRow)
        table_->selectionModel()->setCurrentIndex(model_->index(int(*state.selectedRow), 0),
                                                  QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
    else
        table_->selectionModel()->clear();
    chooseButton_->setEnabled(state.chooseEnabled);
}

void MediaExplorerSheet::rebuildTable() {
    // shownRows_ is updated first, so the next apply compares against what the table now holds.
    shownRows_ = presenter_.state().rows;
    model_->clear();
    // clear also drops the column count, so it is set again before rows are appended.
    model_->setColumnCount(2);
    for (const MediaExplorerRow& row : shownRows_) {
        const MediaExplorerRowText text = rowText(row);
        auto* main = new QStandardItem(qt(text.main));
        auto* detail = new QStandardItem(qt(text.detail));
        // Headers and footers are enabled but not selectable, so clicks cannot select them;
        // headers are bold, footers explicitly not.
        if (row.kind != MediaExplorerRow::Kind::item) {
            for (QStandardItem* item : {main, detail})
                item->setFlags(Qt::ItemIsEnabled);
            QFont font = main->font();
            font.setBold(row.kind == MediaExplorerRow::Kind::header);
            main->setFont(font);
        }
        detail->setForeground(QColor(Qt::gray));
        model_->appendRow({main, detail});
    }
    for (int index = 0; index < int(shownRows_.size()); ++index) {
        const MediaExplorerRow& row = shownRows_[std::size_t(index)];
        if (row.kind == MediaExplorerRow::Kind::item)
            continue;
        // Headers and footers span both columns.
        table_->setSpan(index, 0, 1, 2);
        if (row.kind == MediaExplorerRow::Kind::footer) {
            // The notice carries the vendor's address as a link that can be clicked.
            auto* notice = new QLabel(
                qt(rowText(row).main) + QStringLiteral("  <a href=\"%1\">%1</a>").arg(ndiWebAddress), table_);
            notice->setObjectName(QStringLiteral("ndiFooter"));
            notice->setTextFormat(Qt::RichText);
            notice->setOpenExternalLinks(true);
            // The footer item's own text is emptied so it does not show beneath the label placed
            // over column 0.
            model_->item(index, 0)->setText(QString());
            table_->setIndexWidget(model_->index(index, 0), notice);
        }
    }
    // Column 0 is sized to the texts; the detail column stretches over the rest.
    table_->resizeColumnToContents(0);
}

void MediaExplorerSheet::chooseSelection() {
    if (presenter_.chooseSelection())
        accept();
}

void MediaExplorerSheet::openUrlString(const QString& text) {
    // On success the sheet closes; otherwise the warning opens over it and the sheet stays, so
    // another URL can be tried.
    if (presenter_.openUrlString(text.toStdString()) == MediaExplorerPresenter::UrlOutcome::opened) {
        accept();
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Failed to open URL"),
                                  QStringLiteral("Failed to open URL"), QMessageBox::Ok, this);
    alert->setObjectName(QStringLiteral("invalidUrlAlert"));
    alert->setInformativeText(QStringLiteral("This is not a valid URL."));
    alert->setWindowModality(Qt::WindowModal);
    // open rather than exec, so no nested event loop; the alert deletes itself when closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

void MediaExplorerSheet::openUrlPicker() {
    // The picker's callback may run after the explorer is gone; the QPointer is then null and the
    // text is dropped.
    QPointer<MediaExplorerSheet> explorer(this);
    auto* picker = new UrlPickerSheet(
        [explorer](const QString& text) {
            if (explorer)
                explorer->openUrlString(text);
        },
        this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->open();
}

void MediaExplorerSheet::openFileDialog() {
    auto* dialog = new QFileDialog(this, QStringLiteral("Open Media"));
    dialog->setObjectName(QStringLiteral("mediaFileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    // The still-image patterns are appended inside the same parentheses, so movies and images form
    // one filter.
    dialog->setNameFilter(
        QStringLiteral(
            "Movies and Images (*.mov *.qt *.mp4 *.m4v *.mkv *.webm *.avi *.mpg *.mpeg *.ts *.mxf %1)")
            .arg(qt(stillImageNamePatterns())));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    CompletionsWaitForQuestions::watch(*dialog);
    // The chosen path goes to the slide loader and the sheet closes, whatever the loader does with
    // it.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        presenter_.openFile(path.toStdString());
        accept();
    });
    dialog->open();
}

MediaExplorerSheet* presentMediaExplorer(QWidget* parent, UserDefaults& defaults,
                                         MediaExplorerPresenter::SlideLoader slideLoader) {
    auto* sheet = new MediaExplorerSheet(defaults, captureDevices(), std::move(slideLoader), parent);
    // The sheet deletes itself on close, so the returned pointer is valid only until then.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

} // namespace tandrel
