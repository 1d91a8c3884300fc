#pragma once

// Short base58 keys: random identifiers of model objects, the name of a cached remote file (from its
// URL) and the name of an imported local file (from its size and dates). Safe from any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tandrel {

// No 0, O, I or l, so a key survives being read aloud or typed again.
inline constexpr std::string_view base58Alphabet =
    "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// `length` characters drawn uniformly from base58Alphabet with the system's secure random source.
std::string randomIdentifier(std::size_t length);

// 7 characters computed from a URL's absolute string; the same text always gives the same digest.
std::string urlDigest(std::string_view absoluteString);

// 7 characters from a regular file's size, creation and modification dates (symbolic links are
// followed); none when the item is not a regular file or an attribute is unavailable.
std::optional<std::string> fileKey(const std::filesystem::path& path);

// The arithmetic of fileKey: dates in seconds since 2001-01-01 00:00 UTC, size in bytes. None when a
// date is not finite or the key cannot be formed in 64 bits.
std::optional<std::string> fileKeyFromAttributes(double creationDate, double modificationDate,
                                                 std::int64_t size);

} // namespace tandrel
