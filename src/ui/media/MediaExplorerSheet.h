#pragma once
// The sheet in which the operator chooses the media of a new layer or slide: recent sources,
// capture devices and the NDI sources found while it shows (asked again every 0.5 s), a file
// dialog and a URL picker. The choice goes to the slide loader as a layer record; the layer and
// slide lists open it with presentMediaExplorer.

#include "ui/media/MediaExplorerPresenter.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTimer;

namespace tandrel {

class MediaExplorerSheet final : public QDialog {
    Q_OBJECT
public:
    MediaExplorerSheet(UserDefaults& defaults, CaptureDeviceList& captureDevices,
                       MediaExplorerPresenter::SlideLoader slideLoader, QWidget* parent = nullptr);
    ~MediaExplorerSheet() override;

    const MediaExplorerPresenter& presenter() const { return presenter_; }
    // The URL picker, opened over this sheet.
    void openUrlPicker();
    void openFileDialog();
    void chooseSelection();
    // Opens a typed or recent URL; a text that is not one shows an alert and keeps the sheet open.
    void openUrlString(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void apply();
    void rebuildTable();

    MediaExplorerPresenter presenter_;
    std::vector<MediaExplorerRow> shownRows_;
    std::shared_ptr<void> captureObservation_;
    QTableView* table_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QPushButton* chooseButton_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
};

// Opens the sheet window-modally over `parent` (deleted when closed) with the machine's capture
// devices and the NDI finder in use.
MediaExplorerSheet* presentMediaExplorer(QWidget* parent, UserDefaults& defaults,
                                         MediaExplorerPresenter::SlideLoader slideLoader);

} // namespace tandrel
