#pragma once
// The pasteboard form of the lists' rows, for drags and for copy and paste. Each dragged or copied
// row is one record under the list's private MIME type, coded as a binary property list, plus its
// plain-text form. A private type holds the binary property list of an array with one data blob per
// row, so several rows travel in one QMimeData and each is decoded alone: a record that fails to
// decode is logged once and skipped, and the others still arrive. Records are read only from this
// program's own drags and copies; another program's come in as text alone.
#include "model/foundation/coding/Coding.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QMimeData;

namespace tandrel {

// The private MIME type of a kind of row ("Group", "Player", "Layer").
QString pasteboardType(std::string_view kind);

// The text of a local file's URL as records carry it: fully encoded, so that it reads back in
// strict mode whatever the path holds (the staging area's folder name has a space).
std::string localFileURLText(const std::filesystem::path& path);
// The local file such a text names; none for another URL or a malformed one.
std::optional<std::filesystem::path> localFileOfURLText(const std::string& text);

// Whether the pasteboard came from this program or from another one.
enum class PasteboardOrigin { thisProgram, outside };

// Collects the rows of one drag or copy, then makes their QMimeData.
class PasteboardWriter {
public:
    // One row: its record under `type` (left out, silently, when it cannot be coded) and its text
    // (none: the row adds no line).
    template <DescribedRecord T>
    void add(const QString& type, const T& record, const std::optional<std::string>& text) {
        std::optional<std::vector<std::uint8_t>> blob;
        try {
            blob = plistBytes(encodeRecord(record), PlistFormat::binary);
        } catch (const std::exception&) {
            blob.reset();
        }
        addBlob(type, std::move(blob), text);
    }
    void addBlob(const QString& type, std::optional<std::vector<std::uint8_t>> blob,
                 const std::optional<std::string>& text);

    // The rows' private types, each an array of their blobs, the rows' types in row order (when
    // they are of more than one), and the text: the rows' lines.
    std::unique_ptr<QMimeData> mimeData() const;

private:
    std::vector<std::pair<QString, std::vector<std::uint8_t>>> blobs_;
    std::vector<std::string> lines_;
};

// The blobs of the given types in the order of the rows that wrote them (type by type when the
// pasteboard does not record that order), each with its type; none from outside the program.
std::vector<std::pair<QString, std::vector<std::uint8_t>>>
pasteboardRows(const QMimeData& data, const std::vector<QString>& types, PasteboardOrigin origin);

// The blobs of `type` in row order; none from outside the program or when the type's value is not
// an array of data blobs (logged once).
std::vector<std::vector<std::uint8_t>> pasteboardBlobs(const QMimeData& data, const QString& type,
                                                       PasteboardOrigin origin);

// Decodes one blob; a failure is logged under the pasteboard topic and gives none.
template <DescribedRecord T> std::optional<T> decodePasteboardRecord(const std::vector<std::uint8_t>& blob);
void logPasteboardError(std::string_view message);

template <DescribedRecord T> std::optional<T> decodePasteboardRecord(const std::vector<std::uint8_t>& blob) {
    try {
        return decodeRecord<T>(parsePlist(blob));
    } catch (const std::exception& error) {
        logPasteboardError(error.what());
        return std::nullopt;
    }
}

// The records of `type` in row order. A record that fails to decode, or that `check` refuses
// (answering why), is logged once and skipped.
template <DescribedRecord T>
std::vector<T> readPasteboardRecords(const QMimeData& data, const QString& type, PasteboardOrigin origin,
                                     const std::function<std::optional<std::string>(const T&)>& check = {}) {
    std::vector<T> records;
    for (const auto& blob : pasteboardBlobs(data, type, origin)) {
        auto record = decodePasteboardRecord<T>(blob);
        if (!record)
            continue;
        if (auto refusal = check ? check(*record) : std::nullopt) {
            logPasteboardError(*refusal);
            continue;
        }
        records.push_back(std::move(*record));
    }
    return records;
}

} // namespace tandrel
