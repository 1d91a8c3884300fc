#pragma once
// The network player picker of one document window: each request opens the picker sheet on the
// window, listing the screens of the given player directory, and hands the chosen screens to the
// requester (the player list's add and attach, the player inspector's attach).
#include "ui/lists/PlayerListServices.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace tandrel {

class NetworkPlayerPickerSheet;
class PlayerServerManager;

class SheetNetworkPlayerPicker final : public QObject, public NetworkPlayerPicker {
public:
    // The picker lives as long as `window`.
    SheetNetworkPlayerPicker(std::shared_ptr<PlayerServerManager> directory, QWidget& window);

    void chooseToAdd(const AddRequest& request, AddAction add) override;
    void chooseToAttach(bool multipleSelection,
                        std::function<void(const std::vector<GScreenData>&)> attach) override;

    // The sheet while it is open.
    NetworkPlayerPickerSheet* openSheet() const { return sheet_; }

private:
    NetworkPlayerPickerSheet* makeSheet(std::set<std::string> inUse);

    std::shared_ptr<PlayerServerManager> directory_;
    QWidget& window_;
    QPointer<NetworkPlayerPickerSheet> sheet_;
};

} // namespace tandrel
