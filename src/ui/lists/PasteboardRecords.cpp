/*
 * Codes list rows for the pasteboard and reads them back. PasteboardWriter gathers each row's blob
 * and text line, then mimeData groups the blobs into one binary property-list array per type, adds
 * a row-order list when types are mixed, and joins the lines as text. pasteboardBlobs unpacks one
 * type's array, and pasteboardRows interleaves several types by the recorded order, falling back
 * to type by type when that order does not fit. Only this program's pasteboards are read for
 * records; each malformed piece is logged.
 */
#include "ui/lists/PasteboardRecords.h"

#include "model/foundation/Topic.h"

#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace tandrel {

namespace {

// The types of the rows in row order, so that rows of different kinds keep their order.
QString rowOrderType() {
    return pasteboardType("RowOrder");
}

} // namespace

QString pasteboardType(std::string_view kind) {
    // Kind "Layer" gives application/x-tandrel.Layer.
    return QStringLiteral("application/x-tandrel.") + QString::fromUtf8(kind.data(), qsizetype(kind.size()));
}

std::string localFileURLText(const std::filesystem::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string()))
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

std::optional<std::filesystem::path> localFileOfURLText(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    return std::filesystem::path(url.toLocalFile().toStdString());
}

void PasteboardWriter::addBlob(const QString& type, std::optional<std::vector<std::uint8_t>> blob,
                               const std::optional<std::string>& text) {
    // A row whose record could not be coded still adds its text line, so the plain text keeps
    // every row.
    if (blob)
        blobs_.emplace_back(type, std::move(*blob));
    if (text)
        lines_.push_back(*text);
}

std::unique_ptr<QMimeData> PasteboardWriter::mimeData() const {
    auto data = std::make_unique<QMimeData>();
    std::vector<QString> types;
    // Types are kept in order of first appearance: rows Layer, Group, Layer give types Layer,
    // Group.
    for (const auto& [type, blob] : blobs_)
        if (std::find(types.begin(), types.end(), type) == types.end())
            types.push_back(type);
    for (const QString& type : types) {
        Json array = Json::array();
        for (const auto& [blobType, blob] : blobs_)
            if (blobType == type)
                array.push_back(Json::binary(blob));
        auto bytes = plistBytes(array, PlistFormat::binary);
        data->setData(type, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    }
    // With one type the array's order alone is the row order, so the order list is written only
    // for mixed types.
    if (types.size() > 1) {
        Json order = Json::array();
        for (const auto& [type, blob] : blobs_)
            order.push_back(type.toStdString());
        auto bytes = plistBytes(order, PlistFormat::binary);
        data->setData(rowOrderType(),
                      QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    }
    QString text;
    for (const std::string& line : lines_) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QString::fromStdString(line);
    }
    // Lines are joined with newlines; with no lines the text is empty.
    data->setText(text);
    return data;
}

std::vector<std::vector<std::uint8_t>> pasteboardBlobs(const QMimeData& data, const QString& type,
                                                       PasteboardOrigin origin) {
    if (origin != PasteboardOrigin::thisProgram || !data.hasFormat(type))
        return {};
    const QByteArray bytes = data.data(type);
    Json array;
    try {
        array =
            parsePlist({reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())});
    } catch (const std::exception& error) {
        logPasteboardError(error.what());
        return {};
    }
    // A value that parses but is not an array is refused whole, while elements that are not blobs
    // are skipped one by one.
    if (!array.is_array()) {
        logPasteboardError("the pasteboard's " + type.toStdString() + " is not a list of records");
        return {};
    }
    std::vector<std::vector<std::uint8_t>> blobs;
    for (const Json& element : array) {
        if (element.is_binary())
            blobs.push_back(element.get_binary());
        else
            logPasteboardError("a " + type.toStdString() + " record is not a data blob");
    }
    return blobs;
}

std::vector<std::pair<QString, std::vector<std::uint8_t>>>
pasteboardRows(const QMimeData& data, const std::vector<QString>& types, PasteboardOrigin origin) {
    // blobs[k] holds the blobs of types[k], in the order they were written.
    std::vector<std::vector<std::vector<std::uint8_t>>> blobs;
    std::size_t total = 0;
    for (const QString& type : types) {
        blobs.push_back(pasteboardBlobs(data, type, origin));
        total += blobs.back().size();
    }
    // The recorded order, read leniently: the rows' types as they came, other types left out.
    std::vector<std::size_t> order;
    const QByteArray bytes =
        origin == PasteboardOrigin::thisProgram ? data.data(rowOrderType()) : QByteArray();
    if (!bytes.isEmpty()) {
        try {
            const Json recorded = parsePlist(
                {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())});
            // A recorded value that is not an array reads as empty, which the count check below
            // rejects unless there are no rows at all.
            for (const Json& element : recorded.is_array() ? recorded : Json::array()) {
                const auto type =
                    element.is_string() ? QString::fromStdString(element.get<std::string>()) : QString();
                if (auto found = std::find(types.begin(), types.end(), type); found != types.end())
                    order.push_back(std::size_t(found - types.begin()));
            }
        } catch (const std::exception& error) {
            logPasteboardError(error.what());
        }
    }
    std::vector<std::size_t> counts(types.size(), 0);
    for (std::size_t kind : order)
        ++counts[kind];
    // The recorded order is used only if it names each type exactly as often as that type has
    // blobs: order Layer, Group, Layer against two Layer blobs and one Group blob fits.
    bool matches = order.size() == total;
    for (std::size_t kind = 0; kind < types.size(); ++kind)
        matches = matches && counts[kind] == blobs[kind].size();
    if (!matches) {
        order.clear();
        for (std::size_t kind = 0; kind < types.size(); ++kind)
            order.insert(order.end(), blobs[kind].size(), kind);
    }
    std::vector<std::pair<QString, std::vector<std::uint8_t>>> rows;
    std::vector<std::size_t> next(types.size(), 0);
    for (std::size_t kind : order)
        rows.emplace_back(types[kind], std::move(blobs[kind][next[kind]++]));
    return rows;
}

void logPasteboardError(std::string_view message) {
    logTopic(Topic::pasteboard, message);
}

} // namespace tandrel
