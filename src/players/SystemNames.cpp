/*
 * Turns system names, versions and hardware identifiers that nodes report into readable names
 * through the shipped tables. A version is split into dot-separated pieces to build one lookup key
 * per system. A hardware identifier is cut down to its family, whose table is read once and
 * cached. A lookup that finds nothing falls back to the given system name, or to no model name.
 */
#include "players/SystemNames.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tandrel {
namespace {

// Empty pieces are dropped, so "14..2" gives 14 and 2, and a leading or trailing dot adds nothing.
std::vector<std::string_view> versionPieces(std::string_view version) {
    std::vector<std::string_view> pieces;
    while (!version.empty()) {
        std::size_t dot = version.find('.');
        std::string_view piece = version.substr(0, dot);
        if (!piece.empty())
            pieces.push_back(piece);
        if (dot == std::string_view::npos)
            break;
        version.remove_prefix(dot + 1);
    }
    return pieces;
}

bool isMacSystemName(std::string_view name) {
    // Only these exact spellings match, case included.
    constexpr std::array names{"macOS", "OS X", "Mac OS X", "MacOS", "Mac OS"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The first piece, or the first two when the first is "10" (the versions before 11 are named by
// their minor number).
std::string macVersionKey(std::string_view version) {
    auto pieces = versionPieces(version);
    if (pieces.empty())
        return {};
    // A lone "10" with no second piece is keyed as "10".
    if (pieces[0] == "10" && pieces.size() > 1)
        return std::string(pieces[0]) + "." + std::string(pieces[1]);
    return std::string(pieces[0]);
}

// Kernels are named by major and minor number.
std::string linuxVersionKey(std::string_view version) {
    auto pieces = versionPieces(version);
    if (pieces.empty())
        return {};
    // A single piece, such as "6", is its own key.
    if (pieces.size() == 1)
        return std::string(pieces[0]);
    return std::string(pieces[0]) + "." + std::string(pieces[1]);
}

std::string lookUp(const StringTable& table, const std::string& key, std::string_view fallback) {
    auto found = table.find(key);
    return found == table.end() ? std::string(fallback) : found->second;
}

bool isASCII(std::string_view text) {
    // Any byte from 0x80 up makes the text non-ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::string osMarketingName(std::string_view systemName, std::optional<std::string_view> version) {
    if (!version)
        return std::string(systemName);
    // Each table is read once, on the first call with a version; a missing or malformed table
    // becomes empty, so every lookup in it falls back to the system name.
    static const StringTable macNames = resourceTable("macosMarketingNames").value_or(StringTable{});
    static const StringTable linuxNames = resourceTable("linuxMarketingNames").value_or(StringTable{});
    if (isMacSystemName(systemName))
        return lookUp(macNames, macVersionKey(*version), systemName);
    if (systemName == "Linux")
        return lookUp(linuxNames, linuxVersionKey(*version), systemName);
    return std::string(systemName);
}

std::string hardwareFamily(std::string_view identifier) {
    // With no digit, find_first_of gives npos and substr keeps the whole identifier.
    std::string_view family = identifier.substr(0, identifier.find_first_of("0123456789"));
    while (!family.empty() && family.back() == ' ')
        family.remove_suffix(1);
    return std::string(family);
}

std::string modelTableName(std::string_view family) {
    // For example, "MacBookPro" and "iMac" both use the "Mac" table.
    return family.find("Mac") != std::string_view::npos ? "Mac" : std::string(family);
}

const StringTable& modelTable(std::string_view family) {
    // Main thread only, like every description: the cache is not locked.
    static std::map<std::string, StringTable, std::less<>> cache;
    static const StringTable empty;
    std::string base = modelTableName(family);
    // Checked before the cache, so such names are never looked up or stored.
    if (base.empty() || !isASCII(base))
        return empty;
    if (auto cached = cache.find(base); cached != cache.end())
        return cached->second;
    auto table = resourceTable(base + "Models");
    // A missing table is not cached, so it is sought again on every call.
    if (!table)
        return empty;
    // A std::map keeps its elements in place on insertion, so the returned reference stays valid
    // as more families are cached.
    return cache.emplace(base, std::move(*table)).first->second;
}

std::optional<std::string> hardwareModelName(std::string_view identifier) {
    const StringTable& table = modelTable(hardwareFamily(identifier));
    auto found = table.find(std::string(identifier));
    if (found == table.end())
        return std::nullopt;
    return found->second;
}

} // namespace tandrel
