/*
 * Supplies the values registered as defaults at each launch, and maps the stored appearance number
 * to an Appearance. registerApplicationDefaults hands the whole map to
 * UserDefaults::registerDefaults.
 */
#include "app/ApplicationSettings.h"
#include "model/foundation/coding/Coding.h"

#include "media/server/DownloadSerializer.h"
#include "model/foundation/UserDefaults.h"

namespace tandrel {

// A fresh map is built on every call. Some keys use the named constants from the header and the
// rest are literal strings, so a renamed literal would register a different key.
std::map<std::string, Json> applicationDefaults() {
    return {
        {showWelcomeAtLaunchKey, true},
        {fileTransferConcurrencyKey, defaultFileTransferConcurrency},
        {"FileTransferTimeout", 120},
        {"FileTransferRetries", 5},
        {"RemoteTandrelHTTPEnabled", true},
        {"ShowDiagnosticPlaybackState", true},
        {"ShowDiagnosticTimeCode", true},
        {"ShowDiagnosticVSyncRefresh", true},
        {"ShowDiagnosticLayoutBoxes", true},
        {"Sec#1.3", true},
        {"Sec#1.4", true},
        {"Sec#2.1", true},
        {"Sec#2.2", true},
    };
}

void registerApplicationDefaults(UserDefaults& defaults) {
    defaults.registerDefaults(applicationDefaults());
}

Appearance appearanceSetting(std::int64_t stored) {
    switch (stored) {
    case 1:
        return Appearance::light;
    case 2:
        return Appearance::dark;
    // Any other number, including 0 and negatives, means follow the system.
    default:
        return Appearance::system;
    }
}

} // namespace tandrel
