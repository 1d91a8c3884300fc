#pragma once

// How media files are named inside a container: imported files keep a readable part of their own
// name and gain a key that tells files apart; copies of URL media are named after their URL. Every
// name made here is one safe path component whose derived files (".thumb.png") also fit the
// file system's name limit.

#include <filesystem>
#include <string>
#include <string_view>

namespace tandrel {

// Characters kept as they are in media names: all but control, unassigned, newline and whitespace
// characters, except that the plain space stays; "/" and "\" are always escaped.
bool isMediaNameCharacter(char32_t character);

// Every UTF-8 byte of a character outside the set above becomes "%" and two upper-case hex digits.
// Bytes that are not valid UTF-8 are escaped one by one.
std::string percentEncodeMediaName(std::string_view text);

// The name of an imported file: at most 48 characters of its base name, "~" and `key`, and its
// extension; a base name that ends with a key of its own ("~" and as many letters or digits as
// `key` has) gets `key` in its place, so a name copied on from document to document keeps one. Escaped as
// above and cut so that the name and its derived names stay within the file-name byte limit.
std::string importedMediaName(const std::string& fileName, const std::string& key);

// A media name counts as the URL of a download only with "://" after a valid scheme, so that a
// file called "Take 2: Intro.mov" stays a file name.
bool isMediaURL(std::string_view name);

// The local name of a copy of URL media: "~cached~", the URL's digest, "~", at most 90 characters
// of the URL's last path component without extension, and "." and the extension when there is one.
std::string cachedFileName(std::string_view url);

// The name of a derived file of a media file: its extension replaced by `derivedExtension`
// ("clip~K.mov" with "thumb.png" gives "clip~K.thumb.png").
std::string derivedFileName(std::string_view mediaName, std::string_view derivedExtension);

} // namespace tandrel
