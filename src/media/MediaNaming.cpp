#include "media/MediaNaming.h"

#include "media/MediaName.h"
#include "model/foundation/Identifiers.h"

#include <QChar>
#include <QString>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <vector>

namespace tandrel {

namespace {

// Derived names swap the extension for "thumb.png", so the part before the extension leaves room
// for it: stem + ".thumb.png" must fit the limit too.
constexpr std::size_t maximumStemBytes = maximumFileNameBytes - 10;
// Longer "extensions" are cut so that they cannot crowd out the readable part of the name.
constexpr std::size_t maximumExtensionBytes = 32;
constexpr std::size_t importedBaseCharacters = 48;
constexpr std::size_t cachedBaseCharacters = 90;
constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

struct Decoded {
    char32_t character;
    std::size_t length;
};

// One UTF-8 sequence at the start of `text`; none when the bytes there are not valid UTF-8.
std::optional<Decoded> decodeUtf8(std::string_view text) {
    auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80)
        return Decoded{lead, 1};
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length)
        return std::nullopt;
    char32_t character = lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return std::nullopt;
        character = (character << 6) | (byte(i) & 0x3F);
    }
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (character < smallest[length] || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
        return std::nullopt;
    return Decoded{character, length};
}

void appendEscaped(std::string& out, std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (unsigned char byte : bytes) {
        out += '%';
        out += hex[byte >> 4];
        out += hex[byte & 0x0F];
    }
}

// The user-perceived characters of `text` as UTF-8 pieces; a byte that is not valid UTF-8 is a
// piece of its own.
std::vector<std::string> userPerceivedCharacters(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size()) {
            auto decoded = decodeUtf8(text.substr(end));
            if (!decoded)
                break;
            end += decoded->length;
        }
        if (end == i) {
            pieces.emplace_back(text.substr(i, 1));
            ++i;
            continue;
        }
        QString run = QString::fromUtf8(text.data() + i, static_cast<qsizetype>(end - i));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, run);
        qsizetype start = 0;
        for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
            QByteArray piece = run.mid(start, next - start).toUtf8();
            pieces.emplace_back(piece.constData(), static_cast<std::size_t>(piece.size()));
            start = next;
        }
        i = end;
    }
    return pieces;
}

// At most `count` characters of `text`, escaped, as long as the escaped result fits `bytes`.
std::string escapedPrefix(std::string_view text, std::size_t count, std::size_t bytes) {
    std::string result;
    std::size_t taken = 0;
    for (const std::string& piece : userPerceivedCharacters(text)) {
        if (taken == count)
            break;
        std::string escaped = percentEncodeMediaName(piece);
        if (result.size() + escaped.size() > bytes)
            break;
        result += escaped;
        ++taken;
    }
    return result;
}

struct SplitName {
    std::string_view stem;
    std::string_view extension;
};

// The extension follows the last dot; a leading dot (".hidden") starts no extension.
SplitName splitExtension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// Escaped name from a stem and an extension: `prefix`, at most `characters` characters of the stem
// and `suffix` (unless the stem already ends with it), then the extension, all within the limits.
std::string composeName(const std::string& prefix, SplitName parts, std::size_t characters,
                        const std::string& suffix) {
    std::string extension = escapedPrefix(parts.extension, unlimited, maximumExtensionBytes);
    std::size_t stemBytes =
        std::min(maximumStemBytes,
                 extension.empty() ? maximumFileNameBytes : maximumFileNameBytes - 1 - extension.size());
    std::string stem =
        prefix + escapedPrefix(parts.stem, characters, stemBytes - prefix.size() - suffix.size());
    if (!stem.ends_with(suffix))
        stem += suffix;
    return extension.empty() ? stem : stem + "." + extension;
}

} // namespace

bool isMediaNameCharacter(char32_t character) {
    if (character == U' ')
        return true;
    if (character == U'/' || character == U'\\' || character == U'\t' || character == 0x85)
        return false;
    switch (QChar::category(character)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_NotAssigned:
    case QChar::Other_Surrogate:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

std::string percentEncodeMediaName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto decoded = decodeUtf8(text.substr(i));
        std::size_t length = decoded ? decoded->length : 1;
        std::string_view bytes = text.substr(i, length);
        if (decoded && isMediaNameCharacter(decoded->character))
            out += bytes;
        else
            appendEscaped(out, bytes);
        i += length;
    }
    return out;
}

std::string importedMediaName(const std::string& fileName, const std::string& key) {
    SplitName parts = splitExtension(fileName);
    // A file of another document's media carries that document's key: this one takes its place.
    const std::size_t keyed = key.size() + 1;
    if (parts.stem.size() > keyed && parts.stem[parts.stem.size() - keyed] == '~' &&
        std::all_of(parts.stem.end() - std::ptrdiff_t(key.size()), parts.stem.end(),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
        parts.stem.remove_suffix(keyed);
    return composeName({}, parts, importedBaseCharacters, "~" + key);
}

bool isMediaURL(std::string_view name) {
    std::size_t separator = name.find("://");
    if (separator == std::string_view::npos || separator == 0)
        return false;
    auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isAlpha(name[0]))
        return false;
    return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(separator), [&](char c) {
        return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

std::string cachedFileName(std::string_view url) {
    QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())));
    // Split while "%2F" is still escaped, so that an escaped slash stays inside its component.
    QByteArray path = parsed.path(QUrl::FullyEncoded).toUtf8();
    while (path.endsWith('/'))
        path.chop(1);
    QByteArray last = QByteArray::fromPercentEncoding(path.mid(path.lastIndexOf('/') + 1));
    std::string component(last.constData(), static_cast<std::size_t>(last.size()));
    return composeName("~cached~" + urlDigest(url) + "~", splitExtension(component), cachedBaseCharacters,
                       {});
}

std::string derivedFileName(std::string_view mediaName, std::string_view derivedExtension) {
    std::string name(splitExtension(mediaName).stem);
    name += '.';
    name += derivedExtension;
    return name;
}

} // namespace tandrel
