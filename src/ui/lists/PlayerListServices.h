#pragma once
// What the player list asks of the rest of the program: its document, the inspector, alerts, and
// the windows that pick and manage networked players. The picker and the manager are optional;
// without them their commands do nothing.
#include "model/records/GScreenData.h"
#include "model/records/Server.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tandrel {

class PlayerGroup;
class SceneDocument;
struct Alert;

// The sheet that lists the networked screens not yet in the scene.
class NetworkPlayerPicker {
public:
    virtual ~NetworkPlayerPicker() = default;

    struct AddRequest {
        std::set<std::string> inUseNetworkIdentifiers;
        std::vector<std::shared_ptr<PlayerGroup>> availableGroups;
        std::shared_ptr<PlayerGroup> selectedGroup; // preselected in the group menu
    };
    // `add` gets the chosen group (none: "New Group") and screens.
    using AddAction = std::function<void(const std::shared_ptr<PlayerGroup>& group,
                                         const std::vector<GScreenData>& screens)>;
    virtual void chooseToAdd(const AddRequest& request, AddAction add) = 0;
    // The "Attach" form: no group choice; several screens only when `multipleSelection`.
    virtual void chooseToAttach(bool multipleSelection,
                                std::function<void(const std::vector<GScreenData>&)> attach) = 0;
};

// The player manager window.
class PlayerManagerWindow {
public:
    virtual ~PlayerManagerWindow() = default;
    // Shows the window with the rows of these nodes selected and its list focused.
    virtual void reveal(const std::vector<Server>& servers) = 0;
};

class PlayerListHost {
public:
    virtual ~PlayerListHost() = default;
    virtual std::shared_ptr<SceneDocument> sceneDocument() const = 0;
    // Switches the inspector to its player pane, unless the inspector is hidden.
    virtual void showPlayerInspector() = 0;
    virtual void presentAlert(const Alert& alert) = 0;
    virtual NetworkPlayerPicker* networkPlayerPicker() = 0;
    virtual PlayerManagerWindow* playerManagerWindow() = 0;
};

} // namespace tandrel
