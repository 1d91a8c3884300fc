/*
 * Builds the start window and keeps its list of recent documents in step with the settings. The
 * constructor lays out the name column and the list column, then subscribes to every settings
 * change. Each change only requests a delayed refresh, and updateRecents rebuilds the rows only
 * when the stored paths differ. An application-wide event filter reads every key press and release
 * in this window. It uses the modifiers to retitle the Open button and to swap the version line
 * for the check box. Return and double-clicks on the list go through the same activateRow choice
 * between opening and revealing.
 */
#include "ui/shell/WelcomeWindow.h"
#include "model/foundation/coding/Coding.h"

#include "app/ApplicationSettings.h"
#include "app/Lorvane.h"
#include "app/RecentDocuments.h"
#include "model/foundation/UserDefaults.h"
#include "ui/controls/QtText.h"
#include "ui/controls/SmallControls.h"
#include "ui/shell/PackageSelection.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace tandrel {

namespace {

// The object name lets the button be found by name; the accessible name repeats the visible title.
QPushButton* commandButton(const QString& title, const char* name, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(title);
    return button;
}

// Platforms differ on whether a modifier key's own event carries it: count it held from its press
// and no longer from its release.
Qt::KeyboardModifiers modifiersAfter(const QKeyEvent& event) {
    Qt::KeyboardModifiers modifiers = event.modifiers();
    Qt::KeyboardModifier own = Qt::NoModifier;
    switch (event.key()) {
    case Qt::Key_Control:
        own = Qt::ControlModifier;
        break;
    case Qt::Key_Alt:
        own = Qt::AltModifier;
        break;
    case Qt::Key_Shift:
        own = Qt::ShiftModifier;
        break;
    case Qt::Key_Meta:
        own = Qt::MetaModifier;
        break;
    default:
        // Keys that are not modifiers keep their reported modifiers unchanged.
        return modifiers;
    }
    // Pressing Control gives the reported modifiers plus Control; releasing it gives them without
    // Control, whichever way the platform reported it.
    return event.type() == QEvent::KeyPress ? modifiers | own : modifiers & ~own;
}

} // namespace

QWidget* makeRecentCell(const std::filesystem::path& document, QWidget* parent) {
    auto* cell = new QWidget(parent);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(6, 3, 6, 3);
    auto* icon = new QLabel(cell);
    icon->setPixmap(recentShowIcon().pixmap(32, 32));
    // A long name or folder is elided to the list's width, whole in its tool tip, rather than
    // scrolling the list sideways.
    auto* name = new ElidingLabel(cell);
    name->setText(qt(document.stem().string()));
    name->setObjectName(QStringLiteral("nameLabel"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto* folder = new ElidingLabel(cell);
    // The folder is shown relative to the home directory, so a document under home reads with "~".
    folder->setText(qt(displayedFolder(document.string(), QDir::homePath().toStdString())));
    folder->setObjectName(QStringLiteral("pathLabel"));
    folder->setForegroundRole(QPalette::PlaceholderText);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(name);
    texts->addWidget(folder);
    layout->addWidget(icon);
    // The stretch factor of 1 gives the two text lines all the width the icon leaves.
    layout->addLayout(texts, 1);
    return cell;
}

WelcomeWindow::WelcomeWindow(UserDefaults& defaults, WelcomeActions actions, QWidget* parent)
    : QWidget(parent, Qt::Window), defaults_(defaults), actions_(std::move(actions)),
      refresh_(Seconds(1), [this] { updateRecents(); }) {
    QString title = QStringLiteral("Welcome to ") + qt(Lorvane::displayName());
    setObjectName(QStringLiteral("welcomeWindow"));
    setWindowTitle(title);
    setAccessibleName(title);

    appName_ = new QLabel(qt(Lorvane::displayNameUppercased()), this);
    appName_->setObjectName(QStringLiteral("appNameLabel"));
    QFont large = appName_->font();
    // The product name is shown at 2.2 times the label's default point size.
    large.setPointSizeF(large.pointSizeF() * 2.2);
    large.setBold(true);
    appName_->setFont(large);
    version_ = new QLabel(qt(Lorvane::versionLine()), this);
    version_->setObjectName(QStringLiteral("versionLabel"));
    version_->setForegroundRole(QPalette::PlaceholderText);
    showAtLaunch_ = new QCheckBox(QStringLiteral("Show this window at launch"), this);
    showAtLaunch_->setObjectName(QStringLiteral("showAtLaunchCheckbox"));
    // Stays hidden until Alt is held; modifiersChanged shows it in place of the version line.
    showAtLaunch_->setHidden(true);
    // Uses clicked rather than toggled, so only a user's click writes the setting; setChecked in
    // showWindow writes nothing.
    connect(showAtLaunch_, &QCheckBox::clicked, this,
            [this](bool checked) { defaults_.set(showWelcomeAtLaunchKey, checked); });

    auto* newButton = commandButton(QStringLiteral("New Scene"), "newDocumentButton", this);
    auto* openButton = commandButton(QStringLiteral("Open…"), "openDocumentButton", this);
    connect(newButton, &QPushButton::clicked, this, &WelcomeWindow::newDocument);
    connect(openButton, &QPushButton::clicked, this, &WelcomeWindow::openDocument);

    menuButton_ = new QToolButton(this);
    menuButton_->setObjectName(QStringLiteral("applicationMenuButton"));
    menuButton_->setAccessibleName(QStringLiteral("Application menu"));
    menuButton_->setText(QStringLiteral("☰"));
    menuButton_->setAutoRaise(true);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    // Hidden until setApplicationMenu gives it a menu.
    menuButton_->hide();

    auto* left = new QVBoxLayout;
    left->addWidget(menuButton_, 0, Qt::AlignLeft);
    left->addStretch(1);
    left->addWidget(appName_, 0, Qt::AlignHCenter);
    left->addWidget(version_, 0, Qt::AlignHCenter);
    left->addWidget(showAtLaunch_, 0, Qt::AlignHCenter);
    left->addSpacing(24);
    left->addWidget(newButton);
    left->addWidget(openButton);
    left->addStretch(1);

    recentsList_ = new QListWidget(this);
    recentsList_->setObjectName(QStringLiteral("recentsList"));
    recentsList_->setAccessibleName(QStringLiteral("Recent Scenes"));
    recentsList_->setSelectionMode(QAbstractItemView::SingleSelection);
    recentsList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(recentsList_, &QListWidget::itemSelectionChanged, this, &WelcomeWindow::updateOpenSelectedButton);
    recentsEmpty_ = new QLabel(QStringLiteral("No Recent Scenes"), this);
    recentsEmpty_->setObjectName(QStringLiteral("recentsEmptyView"));
    recentsEmpty_->setAlignment(Qt::AlignCenter);
    recentsEmpty_->setForegroundRole(QPalette::PlaceholderText);
    openSelected_ = commandButton(QStringLiteral("Open"), "openSelectedButton", this);
    openSelected_->setEnabled(false);
    // The modifiers are read at the moment of the click, so Control held while clicking reveals
    // instead of opening.
    connect(openSelected_, &QPushButton::clicked, this,
            [this] { activateRow(QApplication::keyboardModifiers()); });

    auto* list = new QGridLayout;
    list->addWidget(recentsList_, 0, 0);
    // The empty label shares the list's grid cell and is raised above it, so it sits over the list
    // and is visible only while there are no recents.
    list->addWidget(recentsEmpty_, 0, 0, Qt::AlignCenter);
    recentsEmpty_->raise();
    auto* right = new QVBoxLayout;
    right->addLayout(list, 1);
    right->addWidget(openSelected_, 0, Qt::AlignRight);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);
    // The name column and the list column share the width in the ratio 2 to 3.
    layout->addLayout(left, 2);
    layout->addLayout(right, 3);
    resize(720, 420);

    // Every settings change, related or not, only requests a refresh; updateRecents then reloads
    // nothing when the paths are the same.
    defaultsObserver_ = defaults_.observeChanges([this] { setRecentsNeedsUpdate(); });
    // Installed on the application, so key events aimed at any child of this window pass through
    // eventFilter first.
    qApp->installEventFilter(this);
}

WelcomeWindow::~WelcomeWindow() = default;

void WelcomeWindow::setApplicationMenu(QMenu* menu) {
    menuButton_->setMenu(menu);
    menuButton_->setVisible(menu != nullptr);
}

void WelcomeWindow::showWindow() {
    if (!isVisible()) {
        if (auto* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        updateRecents();
        recentsList_->clearSelection();
        // Clearing the current row as well as the selection means the Open button starts disabled
        // and no row is already chosen.
        recentsList_->setCurrentRow(-1, QItemSelectionModel::Clear);
    }
    showAtLaunch_->setChecked(defaults_.boolForKey(showWelcomeAtLaunchKey));
    show();
    raise();
    activateWindow();
}

void WelcomeWindow::updateRecents() {
    auto paths = RecentDocuments(defaults_).paths();
    // loaded_ forces the first call to build the list: with no recents both vectors are empty and
    // would otherwise compare equal, leaving the empty label unset.
    if (loaded_ && paths == recents_)
        return;
    loaded_ = true;
    recents_ = std::move(paths);
    recentsList_->clear();
    for (const auto& path : recents_) {
        auto* item = new QListWidgetItem(recentsList_);
        // The full path is kept on the item, while assistive tools read only the file name.
        item->setData(Qt::UserRole, qt(path.string()));
        item->setData(Qt::AccessibleTextRole, qt(path.filename().string()));
        QWidget* cell = makeRecentCell(path, recentsList_);
        // The row takes the height of its cell widget, since an item widget does not size its own
        // row.
        item->setSizeHint(cell->sizeHint());
        recentsList_->setItemWidget(item, cell);
    }
    recentsEmpty_->setVisible(recents_.empty());
    recentsList_->setEnabled(!recents_.empty());
    // Clearing the list dropped any selection, so the button's state is worked out again.
    updateOpenSelectedButton();
    emit recentsReloaded();
}

std::optional<std::filesystem::path> WelcomeWindow::selectedRecent() const {
    auto rows = recentsList_->selectionModel()->selectedRows();
    // Anything but exactly one selected row counts as no choice.
    if (rows.size() != 1)
        return std::nullopt;
    auto row = static_cast<std::size_t>(rows.front().row());
    // A row past the paths vector gives no choice instead of indexing past its end.
    if (row >= recents_.size())
        return std::nullopt;
    return recents_[row];
}

void WelcomeWindow::updateOpenSelectedButton() {
    openSelected_->setEnabled(selectedRecent().has_value());
}

void WelcomeWindow::openSelectedRecent() {
    auto path = selectedRecent();
    if (!path)
        return;
    // The window hides before the action runs.
    hide();
    if (actions_.openRecent)
        actions_.openRecent(*path);
}

void WelcomeWindow::revealSelectedRecent() {
    auto path = selectedRecent();
    if (path && actions_.reveal)
        actions_.reveal(*path);
}

void WelcomeWindow::newDocument() {
    // The hide is queued, so it happens only after the action returns and control goes back to the
    // event loop.
    QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
    if (actions_.newDocument)
        actions_.newDocument();
}

void WelcomeWindow::openDocument() {
    QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
    if (actions_.openDocument)
        actions_.openDocument();
}

void WelcomeWindow::activateRow(Qt::KeyboardModifiers modifiers) {
    // Control held reveals the selected document; any other combination opens it.
    if (modifiers & Qt::ControlModifier)
        revealSelectedRecent();
    else
        openSelectedRecent();
}

void WelcomeWindow::modifiersChanged(Qt::KeyboardModifiers modifiers) {
    bool reveal = modifiers & Qt::ControlModifier;
    // With Control and Alt both held, for example, the button reads "Reveal", the check box shows
    // and the version line hides.
    openSelected_->setText(reveal ? QStringLiteral("Reveal") : QStringLiteral("Open"));
    openSelected_->setAccessibleName(openSelected_->text());
    bool alternate = modifiers & Qt::AltModifier;
    showAtLaunch_->setVisible(alternate);
    version_->setVisible(!alternate);
}

bool WelcomeWindow::eventFilter(QObject* watched, QEvent* event) {
    auto type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Keys typed into other windows are ignored here.
        if (widget && widget->window() == this) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Every key, modifier or not, updates the titles from the modifiers as they stand
            // after it.
            modifiersChanged(modifiersAfter(*key));
            bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Return on the list is taken here and consumed, so the list itself never acts on it.
            if (type == QEvent::KeyPress && enter && watched == recentsList_) {
                activateRow(key->modifiers());
                return true;
            }
        }
    } else if (type == QEvent::MouseButtonDblClick && watched == recentsList_->viewport()) {
        // The double-click's own modifiers decide between opening and revealing.
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (auto* item = recentsList_->itemAt(mouse->position().toPoint())) {
            recentsList_->setCurrentItem(item);
            activateRow(mouse->modifiers());
        }
        // Every double-click on the list's viewport is consumed, even one that hits no row.
        return true;
    } else if (type == QEvent::ApplicationStateChange || type == QEvent::WindowDeactivate) {
        // Treating the modifiers as released here keeps a key released elsewhere from leaving
        // "Reveal" on the button.
        if (watched == this)
            modifiersChanged(Qt::NoModifier);
    }
    return QWidget::eventFilter(watched, event);
}

// Return reaching the window itself, rather than through the list, also activates the selected
// row.
void WelcomeWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        activateRow(event->modifiers());
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tandrel
