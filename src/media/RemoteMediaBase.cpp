/*
 * Keeps the process-wide provider of remote media settings and turns those settings into the URL
 * of the controller's media server, then tells whether a given URL lies under it. The settings are
 * read by copying the provider under a mutex and calling the copy outside it.
 */
#include "media/RemoteMediaBase.h"

#include <QString>
#include <QUrl>

#include <mutex>

namespace tandrel {

namespace {

std::mutex providerMutex;
// Never destroyed: players' workers read it until the process is gone.
RemoteMediaSettingsProvider& installedProvider() {
    static RemoteMediaSettingsProvider& provider = *new RemoteMediaSettingsProvider;
    return provider;
}

constexpr std::size_t sourcePortOffset = 2;
constexpr std::size_t sourceAddressOffset = 4;

} // namespace

void setRemoteMediaSettingsProvider(RemoteMediaSettingsProvider provider) {
    std::lock_guard lock(providerMutex);
    installedProvider() = std::move(provider);
}

RemoteMediaSettings currentRemoteMediaSettings() {
    RemoteMediaSettingsProvider provider;
    {
        std::lock_guard lock(providerMutex);
        // Copied so that the provider runs without the lock held, leaving it free to block or to
        // install another provider.
        provider = installedProvider();
    }
    return provider ? provider() : RemoteMediaSettings{};
}

std::optional<std::string> remoteMediaBaseURL(const RemoteMediaSettings& settings) {
    QUrl base;
    if (settings.mediaBase)
        base = QUrl(QString::fromStdString(*settings.mediaBase), QUrl::StrictMode);
    if (!base.isValid() || base.scheme().isEmpty())
        base = QUrl("http:///media/", QUrl::StrictMode);
    const std::optional<std::vector<std::uint8_t>>& source = settings.tandrelSource;
    if (!base.host().isEmpty() || !source || source->size() < sourceAddressOffset + 4)
        return std::nullopt;
    const std::uint8_t* address = source->data() + sourceAddressOffset;
    base.setHost(
        QStringLiteral("%1.%2.%3.%4").arg(address[0]).arg(address[1]).arg(address[2]).arg(address[3]));
    if (base.port() == -1)
        base.setPort((*source)[sourcePortOffset] << 8 | (*source)[sourcePortOffset + 1]);
    return base.toString(QUrl::FullyEncoded).toStdString();
}

bool isUnderMediaBase(const std::string& url, const std::string& base) {
    QUrl file(QString::fromStdString(url), QUrl::StrictMode);
    QUrl folder(QString::fromStdString(base), QUrl::StrictMode);
    if (!file.isValid() || !folder.isValid() ||
        file.scheme().compare(folder.scheme(), Qt::CaseInsensitive) != 0 ||
        file.host().compare(folder.host(), Qt::CaseInsensitive) != 0)
        return false;
    const int defaultPort = folder.scheme().compare("https", Qt::CaseInsensitive) == 0 ? 443 : 80;
    if (file.port(defaultPort) != folder.port(defaultPort))
        return false;
    QString prefix = folder.path(QUrl::FullyEncoded);
    if (!prefix.endsWith('/'))
        prefix += '/';
    QString path = file.path(QUrl::FullyEncoded);
    // The test is strictly longer, so the folder itself is not under itself, and the added slash
    // keeps /media2/a out of /media.
    return path.size() > prefix.size() && path.startsWith(prefix);
}

} // namespace tandrel
