/*
 * Keeps the process's staging-area location in one lazily filled slot behind a mutex:
 * stagingArea() fills it with the default on its first read unless setStagingArea() came first,
 * and each read returns whatever was set last.
 */
#include "media/StagingArea.h"

#include <QStandardPaths>
#include <QString>

#include <mutex>
#include <optional>

namespace tandrel {

namespace {

std::mutex locationMutex;
// Never destroyed: downloads read it until the process is gone.
std::optional<std::filesystem::path>& location() {
    static auto& shared = *new std::optional<std::filesystem::path>;
    return shared;
}

} // namespace

std::filesystem::path defaultStagingArea(std::string_view productName) {
    std::filesystem::path caches =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString();
    std::error_code error;
    if (!caches.empty())
        std::filesystem::create_directories(caches, error);
    // Falls back to the temporary folder when there is no cache location or it cannot be created.
    if (caches.empty() || error)
        caches = std::filesystem::temp_directory_path(error);
    return caches / productName;
}

std::filesystem::path stagingArea() {
    std::lock_guard lock(locationMutex);
    if (!location())
        location() = defaultStagingArea("Tandrel");
    return *location();
}

void setStagingArea(std::filesystem::path folder) {
    std::lock_guard lock(locationMutex);
    location() = std::move(folder);
}

} // namespace tandrel
