#pragma once
// The panes of the preferences window: general (welcome window, appearance), networking (the media
// server's link and QR code, file transfers, the remote page), diagnostics (overlay switches) and
// updates (beta channel, check now).
#include "model/foundation/ScopedObserver.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;

namespace tandrel {

class UpdateManager;
class UserDefaults;

QWidget* makeGeneralPane(UserDefaults& defaults);
QWidget* makeDiagnosticsPane(UserDefaults& defaults);

class NetworkingPane final : public QWidget {
public:
    // `serverAddress` answers the media server's base address, starting the server when none runs;
    // none when it cannot run.
    NetworkingPane(UserDefaults& defaults, std::function<std::optional<std::string>()> serverAddress,
                   QWidget* parent = nullptr);

    // Shows the server's link and QR code, or the note that it is not running.
    void updateServerLink();
    QLabel* linkLabel() const { return link_; }
    QLabel* qrCodeView() const { return qrCode_; }

private:
    std::function<std::optional<std::string>()> serverAddress_;
    QLabel* link_;
    QLabel* qrCode_;
    ScopedObserver serverObserver_;
};

class UpdatesPane final : public QWidget {
public:
    UpdatesPane(UserDefaults& defaults, UpdateManager& updates, std::function<void()> checkForUpdates,
                QWidget* parent = nullptr);

    // The check box shows the channel in the settings.
    void updateFromPreferences();
    QCheckBox* betaCheckBox() const { return beta_; }

private:
    UpdateManager& updates_;
    QCheckBox* beta_;
    ScopedObserver defaultsObserver_;
};

} // namespace tandrel
