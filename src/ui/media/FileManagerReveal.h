#pragma once
// Shows files and folders in the desktop's file manager: through the freedesktop FileManager1
// service on the session bus (which selects an item in its folder's window), else by opening the
// folder with the desktop's handler for folders. Paths come from documents and media, never from
// text a peer sent; they travel as file URLs, not as a command line. Main thread only.
#include "app/Alert.h"

#include <QDBusConnection>
#include <QUrl>

#include <filesystem>
#include <functional>

namespace tandrel {

class FileManagerReveal {
public:
    enum class Outcome { shownByFileManager, openedFolder, failed };
    using Completion = std::function<void(Outcome)>;

    // `openUrl` opens a folder when the bus has no file manager (QDesktopServices::openUrl unless
    // a test passes its own).
    explicit FileManagerReveal(QDBusConnection bus = QDBusConnection::sessionBus(),
                               std::function<bool(const QUrl&)> openUrl = {});

    // Selects `item` in a window of its folder. The bus is asked without waiting; `done` (when
    // given) learns the outcome on the main thread.
    void showItem(const std::filesystem::path& item, Completion done = {}) const;
    // Opens a window of `folder` itself.
    void showFolder(const std::filesystem::path& folder, Completion done = {}) const;

private:
    void ask(const QString& method, const std::filesystem::path& path,
             const std::filesystem::path& fallbackFolder, Completion done) const;

    QDBusConnection bus_;
    std::function<bool(const QUrl&)> openUrl_;
};

// What the operator is told when `path` could not be shown: where it is, to find it by hand.
Alert revealFailedAlert(const std::filesystem::path& path);
// A completion that hands `present` the alert for `path` when its reveal failed, and nothing else.
FileManagerReveal::Completion presentingRevealFailure(std::filesystem::path path,
                                                      std::function<void(const Alert&)> present);

} // namespace tandrel
