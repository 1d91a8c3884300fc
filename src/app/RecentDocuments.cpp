/*
 * Keeps the recent-document list in the settings as a JSON array of path strings under one key.
 * paths reads and filters that array, note reads it, moves one document to the front and writes
 * the whole array back, and clear drops the key. displayedFolder works only on strings and never
 * touches the settings.
 */
#include "app/RecentDocuments.h"
#include "model/foundation/coding/Coding.h"

#include "model/foundation/UserDefaults.h"

#include <algorithm>
#include <string_view>

namespace tandrel {

RecentDocuments::RecentDocuments(UserDefaults& defaults) : defaults_(defaults) {}

std::vector<std::filesystem::path> RecentDocuments::paths() const {
    std::vector<std::filesystem::path> list;
    auto stored = defaults_.object(settingsKey);
    if (!stored || !stored->is_array())
        return list;
    for (const auto& entry : *stored)
        if (entry.is_string() && !entry.get<std::string>().empty() && list.size() < maximumCount)
            list.emplace_back(entry.get<std::string>());
    return list;
}

void RecentDocuments::note(const std::filesystem::path& document) {
    auto list = paths();
    // Erasing before inserting keeps each path once: noting c in [a, b, c] gives [c, a, b].
    std::erase(list, document);
    list.insert(list.begin(), document);
    if (list.size() > maximumCount)
        list.resize(maximumCount);
    Json stored = Json::array();
    for (const auto& path : list)
        stored.push_back(path.string());
    defaults_.set(settingsKey, stored);
}

void RecentDocuments::clear() {
    defaults_.remove(settingsKey);
}

std::string displayedFolder(const std::string& documentPath, const std::string& homePath) {
    auto slash = documentPath.rfind('/');
    std::string folder;
    // A slash at index 0 keeps one character: "/x" gives "/", while "/x/y" gives "/x". A path
    // without a slash gives an empty folder.
    if (slash != std::string::npos)
        folder.assign(documentPath, 0, std::max<std::size_t>(slash, 1)); // "/x" lies in "/"
    if (homePath.empty() || !folder.starts_with(homePath))
        return folder;
    std::string_view rest = std::string_view(folder).substr(homePath.size());
    // With home "/home/u", the folder "/home/user2" leaves rest "ser2", which does not begin at a
    // separator, so it shows whole.
    if (homePath.back() != '/' && !rest.empty() && rest.front() != '/')
        return folder;
    // With home "/home/u" and folder "/home/u/docs", rest is "/docs" and shows as "~/docs". With
    // home "/home/u/", rest is "docs", so the slash comes from "~/".
    std::string shown = homePath.back() == '/' ? "~/" : "~";
    shown.append(rest);
    return shown;
}

} // namespace tandrel
