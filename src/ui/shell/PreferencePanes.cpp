/*
 * Builds the preference panes as plain widgets. Each setting's control is named after its settings
 * key, given its title as accessible name and handed with that key to a bind helper, so no code
 * here reads or writes those settings. NetworkingPane shows the media server's address as a link
 * and a QR code, and redraws them when the server posts a state change. UpdatesPane shows the
 * update channel the UpdateManager reports, redraws on any defaults change, and asks the manager
 * for the other channel when the box is clicked.
 */
#include "ui/shell/PreferencePanes.h"

#include "app/ApplicationSettings.h"
#include "app/UpdateManager.h"
#include "media/server/MediaServer.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/UserDefaults.h"
#include "ui/shell/QRCode.h"
#include "ui/shell/SettingBindings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tandrel {

namespace {

QCheckBox* settingCheckBox(const QString& title, const char* key, UserDefaults& defaults, QWidget* parent) {
    auto* box = new QCheckBox(title, parent);
    // The key doubles as object name, so the control can be found by its setting.
    box->setObjectName(QString::fromLatin1(key));
    box->setAccessibleName(title);
    bindCheckBox(box, defaults, key);
    return box;
}

// A spin box for an integer setting, on a form row with `title` as its label; `minimumText`, when
// given, is what the box shows for its minimum (a value that stands for another).
void addSettingSpinBox(QFormLayout& form, const QString& title, const char* key, int minimum, int maximum,
                       UserDefaults& defaults, QWidget* parent, const QString& minimumText = {}) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(key));
    box->setAccessibleName(title);
    box->setRange(minimum, maximum);
    // An empty text sets no special text, and the minimum shows as its number.
    box->setSpecialValueText(minimumText);
    bindSpinBox(box, defaults, key);
    // The label is the title with a colon, e.g. "Transfer retries:".
    form.addRow(title + QLatin1Char(':'), box);
}

} // namespace

QWidget* makeGeneralPane(UserDefaults& defaults) {
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("generalPane"));
    auto* appearance = new QComboBox(pane);
    appearance->setObjectName(QString::fromLatin1(appAppearanceKey));
    appearance->setAccessibleName(QStringLiteral("Appearance"));
    appearance->addItem(QStringLiteral("System"), 0);
    appearance->addItem(QStringLiteral("Light"), 1);
    appearance->addItem(QStringLiteral("Dark"), 2);
    bindComboBox(appearance, defaults, appAppearanceKey);
    auto* layout = new QFormLayout(pane);
    // The same 24 by 20 margins as the other panes.
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addRow(QStringLiteral("Appearance:"), appearance);
    // An empty label puts the check box in the field column, lined up under the combo box.
    layout->addRow(QString(), settingCheckBox(QStringLiteral("Show the welcome window at launch"),
                                              showWelcomeAtLaunchKey, defaults, pane));
    return pane;
}

QWidget* makeDiagnosticsPane(UserDefaults& defaults) {
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("diagnosticsPane"));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(new QLabel(QStringLiteral("Overlays on the players' screens:"), pane));
    layout->addWidget(
        settingCheckBox(QStringLiteral("Playback state"), "ShowDiagnosticPlaybackState", defaults, pane));
    layout->addWidget(settingCheckBox(QStringLiteral("Time code"), "ShowDiagnosticTimeCode", defaults, pane));
    layout->addWidget(
        settingCheckBox(QStringLiteral("Refresh rate"), "ShowDiagnosticVSyncRefresh", defaults, pane));
    layout->addWidget(
        settingCheckBox(QStringLiteral("Layout boxes"), "ShowDiagnosticLayoutBoxes", defaults, pane));
    return pane;
}

NetworkingPane::NetworkingPane(UserDefaults& defaults,
                               std::function<std::optional<std::string>()> serverAddress, QWidget* parent)
    : QWidget(parent), serverAddress_(std::move(serverAddress)) {
    setObjectName(QStringLiteral("networkingPane"));
    link_ = new QLabel(this);
    link_->setObjectName(QStringLiteral("httpAPILabel"));
    link_->setAccessibleName(QStringLiteral("Media server address"));
    // Clicking the address opens it in the system browser; the text can also be selected.
    link_->setOpenExternalLinks(true);
    link_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    qrCode_ = new QLabel(this);
    qrCode_->setObjectName(QStringLiteral("httpAPIQRCodeImageView"));
    qrCode_->setAccessibleName(QStringLiteral("Media server address as a QR code"));
    // A fixed 132-pixel square; the image is scaled into it whatever its size.
    qrCode_->setFixedSize(132, 132);
    qrCode_->setScaledContents(true);

    // Not given a parent here: it is added to this pane's main layout below.
    auto* form = new QFormLayout;
    // 0 stands for the most the server allows.
    addSettingSpinBox(*form, QStringLiteral("Simultaneous transfers"), fileTransferConcurrencyKey, 0, 8,
                      defaults, this, QStringLiteral("The most (8)"));
    // Seconds from 1 up to 3600, an hour.
    addSettingSpinBox(*form, QStringLiteral("Transfer timeout (seconds)"), "FileTransferTimeout", 1, 3600,
                      defaults, this);
    addSettingSpinBox(*form, QStringLiteral("Transfer retries"), "FileTransferRetries", 0, 100, defaults,
                      this);
    // In the field column under the spin boxes, as on the general pane.
    form->addRow(QString(), settingCheckBox(QStringLiteral("Remote control page and HTTP interface"),
                                            "RemoteTandrelHTTPEnabled", defaults, this));

    // The address column takes the spare width, pushing the QR code to the right edge.
    auto* server = new QVBoxLayout;
    server->addWidget(new QLabel(QStringLiteral("Media server:"), this));
    server->addWidget(link_);
    server->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(server, 1);
    top->addWidget(qrCode_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addLayout(form);

    // The notification may come on any thread; invokeMethod with the pane as context runs
    // updateServerLink on the pane's thread, queued when the threads differ.
    serverObserver_ = ScopedObserver(
        std::string(MediaServer::stateDidChangeNotification), nullptr,
        [this](const Notification&) { QMetaObject::invokeMethod(this, [this] { updateServerLink(); }); });
    // Filled once now rather than waiting for the first state change.
    updateServerLink();
}

void NetworkingPane::updateServerLink() {
    // With no address function set, the pane acts as if the server were not running.
    auto address = serverAddress_ ? serverAddress_() : std::nullopt;
    if (!address) {
        link_->setText(QStringLiteral("Server is not currently running."));
        qrCode_->hide();
        return;
    }
    // Escaped because the address goes into rich text, e.g. an "&" in a query becomes "&amp;"; the
    // same escaped text is both href and label.
    QString url = QString::fromStdString(*address).toHtmlEscaped();
    link_->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(url));
    QImage code = qrCodeImage(*address, 4);
    qrCode_->setPixmap(QPixmap::fromImage(code));
    // An image that could not be made hides the code while the link still shows.
    qrCode_->setVisible(!code.isNull());
}

UpdatesPane::UpdatesPane(UserDefaults& defaults, UpdateManager& updates,
                         std::function<void()> checkForUpdates, QWidget* parent)
    : QWidget(parent), updates_(updates) {
    setObjectName(QStringLiteral("updatesPane"));
    beta_ = new QCheckBox(QStringLiteral("Get beta updates"), this);
    beta_->setObjectName(QStringLiteral("betaFeedCheckbox"));
    beta_->setAccessibleName(beta_->text());
    auto* check = new QPushButton(QStringLiteral("Check Now"), this);
    check->setObjectName(QStringLiteral("checkForUpdatesButton"));
    check->setAccessibleName(QStringLiteral("Check for Updates"));
    // An empty function makes the button do nothing.
    connect(check, &QPushButton::clicked, this, [checkForUpdates = std::move(checkForUpdates)] {
        if (checkForUpdates)
            checkForUpdates();
    });
    // clicked comes only from the user, not from setChecked.
    connect(beta_, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            updates_.askForBetaUpdateChannel();
        else
            updates_.askForStableUpdateChannel();
        // Then the box shows the channel the manager reports, so it follows the manager rather
        // than the click.
        updateFromPreferences();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(beta_);
    layout->addWidget(check, 0, Qt::AlignLeft);
    updateFromPreferences();
    // Any change to the defaults brings the box back in line with the channel.
    defaultsObserver_ = defaults.observeChanges([this] { updateFromPreferences(); });
}

void UpdatesPane::updateFromPreferences() {
    // Keeps setChecked from sending the box's signals, such as toggled.
    QSignalBlocker blocker(beta_);
    beta_->setChecked(updates_.isUsingBetaChannel());
}

} // namespace tandrel
