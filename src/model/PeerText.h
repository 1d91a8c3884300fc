#pragma once

// Texts that networked peers report (profiles, versions, input names, load failures) are stored in
// player records and shown in the user interface: a peer must not be able to make them grow
// without bound, so they are cut to a fixed size before they are kept.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

inline constexpr std::size_t maximumPeerTextLength = 256; // bytes
inline constexpr std::size_t maximumPeerTextCount = 64;   // entries of a reported list

// At most maximumPeerTextLength bytes, cut before a UTF-8 sequence that would not fit.
std::string cappedPeerText(std::string_view text);
std::optional<std::string> cappedPeerText(const std::optional<std::string>& text);
// The first maximumPeerTextCount entries, each capped.
std::vector<std::string> cappedPeerTexts(const std::vector<std::string>& texts);
std::optional<std::vector<std::string>> cappedPeerTexts(const std::optional<std::vector<std::string>>& texts);

} // namespace tandrel
