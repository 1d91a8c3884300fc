/*
 * Asks the desktop's file manager over D-Bus to show a file or folder, and falls back to opening a
 * folder with the URL opener when the bus is not connected or the call fails. showItem and
 * showFolder differ only in the bus method and in the folder the fallback opens; ask sends the
 * call asynchronously and reports exactly one Outcome to the completion. presentingRevealFailure
 * builds a completion that turns a failed outcome into the warning alert.
 */
#include "ui/media/FileManagerReveal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QString>
#include <QStringList>

namespace tandrel {

namespace {

QUrl localFileUrl(const std::filesystem::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

} // namespace

FileManagerReveal::FileManagerReveal(QDBusConnection bus, std::function<bool(const QUrl&)> openUrl)
    : bus_(std::move(bus)), openUrl_(std::move(openUrl)) {
    // An empty opener is replaced here, so openUrl_ is never empty when ask copies it into the
    // fallback.
    if (!openUrl_)
        openUrl_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

void FileManagerReveal::showItem(const std::filesystem::path& item, Completion done) const {
    // An item's fallback opens its parent folder, since opening a folder cannot select a file in
    // it.
    ask(QStringLiteral("ShowItems"), item, item.parent_path(), std::move(done));
}

void FileManagerReveal::showFolder(const std::filesystem::path& folder, Completion done) const {
    // For a folder the bus call and the fallback both use the folder itself.
    ask(QStringLiteral("ShowFolders"), folder, folder, std::move(done));
}

void FileManagerReveal::ask(const QString& method, const std::filesystem::path& path,
                            const std::filesystem::path& fallbackFolder, Completion done) const {
    // Copies: the answer may come after this object is gone.
    auto fallBack = [openUrl = openUrl_, folder = localFileUrl(fallbackFolder), done] {
        // openedFolder when the opener succeeded, failed otherwise, so failed means neither the
        // bus nor the opener worked.
        const Outcome outcome = openUrl(folder) ? Outcome::openedFolder : Outcome::failed;
        if (done)
            done(outcome);
    };
    // With no bus connection the fallback runs at once, so `done` is called before ask returns.
    if (!bus_.isConnected()) {
        fallBack();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), method);
    // The second argument is a startup-notification id; none is known here.
    call << QStringList{localFileUrl(path).toString(QUrl::FullyEncoded)} << QString();
    // A file manager that is not running is started by the bus; give it time, but not forever.
    constexpr int replyTimeoutMilliseconds = 5000;
    // The watcher has no parent; it is deleted through deleteLater once the reply or the timeout
    // arrives.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, replyTimeoutMilliseconds));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, fallBack, done](QDBusPendingCallWatcher*) {
                         // deleteLater only defers deletion to the event loop, so reading isError
                         // on the watcher just after is still valid.
                         watcher->deleteLater();
                         // Any bus error, the timeout included, takes the fallback path; any reply
                         // without an error counts as shown by the file manager.
                         if (watcher->isError())
                             fallBack();
                         else if (done)
                             done(Outcome::shownByFileManager);
                     });
}

Alert revealFailedAlert(const std::filesystem::path& path) {
    // A folder may be named with a trailing separator.
    const auto name = path.has_filename() ? path.filename() : path.parent_path().filename();
    return Alert{Alert::Style::warning,
                 "“" + name.string() + "” could not be shown.",
                 "Neither a file manager nor an application for folders answered. It is at " + path.string() +
                     ".",
                 {"OK"}};
}

FileManagerReveal::Completion presentingRevealFailure(std::filesystem::path path,
                                                      std::function<void(const Alert&)> present) {
    return [path = std::move(path), present = std::move(present)](FileManagerReveal::Outcome outcome) {
        // Outcomes other than failed present nothing.
        if (outcome == FileManagerReveal::Outcome::failed)
            present(revealFailedAlert(path));
    };
}

} // namespace tandrel
