/*
 * Opens a picker sheet on the owning window for each request. makeSheet rejects a sheet still open
 * and makes a new one that deletes itself when closed, which the QPointer in sheet_ notices by
 * turning null; the two requests differ only in how they set the sheet up and where the chosen
 * screens go.
 */
#include "ui/shell/NetworkPlayerPickers.h"

#include "ui/playermanager/NetworkPlayerPickerSheet.h"

#include <QWidget>

namespace tandrel {

// Parented to the window, so it is deleted along with it.
SheetNetworkPlayerPicker::SheetNetworkPlayerPicker(std::shared_ptr<PlayerServerManager> directory,
                                                   QWidget& window)
    : QObject(&window), directory_(std::move(directory)), window_(window) {}

NetworkPlayerPickerSheet* SheetNetworkPlayerPicker::makeSheet(std::set<std::string> inUse) {
    // One sheet at a time per window.
    if (sheet_)
        sheet_->reject();
    sheet_ = new NetworkPlayerPickerSheet(directory_, std::move(inUse), &window_);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    return sheet_;
}

void SheetNetworkPlayerPicker::chooseToAdd(const AddRequest& request, AddAction add) {
    auto* sheet = makeSheet(request.inUseNetworkIdentifiers);
    sheet->setAvailableGroups(request.availableGroups, request.selectedGroup);
    sheet->setAddPlayerAction([sheet, add = std::move(add)](const std::vector<GScreenData>& screens) {
        add(sheet->selectedGroup(), screens);
    });
    sheet->open();
}

void SheetNetworkPlayerPicker::chooseToAttach(bool multipleSelection,
                                              std::function<void(const std::vector<GScreenData>&)> attach) {
    // Attaching marks no identifier as in use.
    auto* sheet = makeSheet({});
    sheet->setAllowsMultipleSelection(multipleSelection);
    sheet->setAddButtonTitle(tr("Attach"));
    sheet->setAddPlayerAction(std::move(attach));
    sheet->open();
}

} // namespace tandrel
