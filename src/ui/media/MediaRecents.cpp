/*
 * Keeps the recent list in memory and mirrors its URL entries into the user defaults. The
 * constructor rebuilds the URL entries from the stored array, and every add rewrites that array.
 */
#include "ui/media/MediaRecents.h"

#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"
#include "ui/media/UrlValidator.h"

#include <algorithm>

namespace tandrel {

MediaRecents::MediaRecents(UserDefaults& defaults) : defaults_(defaults) {
    const std::optional<Json> stored = defaults_.object(std::string(defaultsKey));
    if (!stored || !stored->is_array())
        return;
    for (const Json& entry : *stored) {
        if (!entry.is_string())
            continue;
        // Entries that are not strings, or are no longer acceptable network URLs, are skipped
        // without error. Each kept entry is stored again in its fully encoded form.
        if (auto url = UrlValidator::networkUrl(QString::fromStdString(entry.get<std::string>())))
            items_.push_back(UrlResource{url->toString(QUrl::FullyEncoded).toStdString()});
    }
}

void MediaRecents::add(const MediaResource& resource) {
    // Removing equal entries before inserting keeps each resource once. Re-adding the third item
    // makes it first and moves the old first two down one place.
    std::erase(items_, resource);
    items_.insert(items_.begin(), resource);
    if (items_.size() > limit)
        items_.resize(limit);
    // save writes only UrlResource items, so NDI and capture entries are absent when the list is
    // next constructed.
    save();
}

void MediaRecents::save() const {
    Json urls = Json::array();
    for (const MediaResource& item : items_)
        if (const auto* url = std::get_if<UrlResource>(&item))
            urls.push_back(url->url);
    defaults_.set(std::string(defaultsKey), urls);
}

} // namespace tandrel
