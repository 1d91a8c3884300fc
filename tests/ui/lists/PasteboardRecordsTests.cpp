// The rows' pasteboard form: records under a private type beside their text, read back in order;
// a damaged record is logged once and skipped while the others arrive; another program's records
// are never read.
#include "model/foundation/SystemLog.h"
#include "ui/lists/PasteboardRecords.h"

#include <QMimeData>
#include <gtest/gtest.h>

namespace tandrel {
namespace {

// describe visits each field under its key; the damaged-record test writes a plist with only
// "name", and the first log line must then mention the missing "number".
struct Row {
    std::string name;
    std::int64_t number = 0;

    friend bool operator==(const Row&, const Row&) = default;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("name", self.name);
        v("number", self.number);
    }
};

// Lines written to the system log while it lives.
class LogLines {
public:
    // The constructor installs a sink that appends each line and keeps the sink it replaced; the
    // destructor puts that one back, so capture ends with the scope.
    LogLines() : previous_(setLogSink([this](std::string_view line) { lines.emplace_back(line); })) {}
    ~LogLines() { setLogSink(previous_); }
    std::vector<std::string> lines;

private:
    LogSink previous_;
};

std::vector<std::uint8_t> plistOf(const Json& tree) {
    return plistBytes(tree, PlistFormat::binary);
}

const QString rowType = pasteboardType("Row");

TEST(PasteboardRecords, RowsTravelInOrderWithTheirText) {
    PasteboardWriter writer;
    // Each add stores a record under its type with optional text; the text lines are joined in add
    // order across types, and rows without text are skipped.
    writer.add(rowType, Row{"Stage", 1}, std::string("Stage"));
    writer.add(rowType, Row{"Hall", 2}, std::nullopt);
    writer.add(pasteboardType("Other"), Row{"Foyer", 3}, std::string("Foyer"));
    auto data = writer.mimeData();

    EXPECT_EQ(data->text(), QStringLiteral("Stage\nFoyer")) << "a row without text adds no line";
    EXPECT_EQ(readPasteboardRecords<Row>(*data, rowType, PasteboardOrigin::thisProgram),
              (std::vector<Row>{{"Stage", 1}, {"Hall", 2}}));
    EXPECT_EQ(readPasteboardRecords<Row>(*data, pasteboardType("Other"), PasteboardOrigin::thisProgram),
              (std::vector<Row>{{"Foyer", 3}}));
    // With PasteboardOrigin::outside nothing is decoded even though the records are present, and
    // the next check shows that reading leaves the text as it was.
    EXPECT_TRUE(readPasteboardRecords<Row>(*data, rowType, PasteboardOrigin::outside).empty())
        << "another program's records are taken as text only";
    EXPECT_EQ(data->text(), QStringLiteral("Stage\nFoyer"));
}

TEST(PasteboardRecords, ADamagedRecordIsLoggedOnceAndSkipped) {
    PasteboardWriter writer;
    writer.add(rowType, Row{"Stage", 1}, std::nullopt);
    // Among the good records go a plist missing a field, bytes that do not form a whole plist, and
    // a row the validator below refuses; each bad one gives one log line, and the two good rows
    // keep their order.
    writer.addBlob(rowType, plistOf(Json{{"name", "no number"}}), std::nullopt);
    writer.addBlob(rowType, std::vector<std::uint8_t>{'b', 'p', 'l', 'i', 's', 't'}, std::nullopt);
    writer.add(rowType, Row{"Hall", 2}, std::nullopt);
    writer.add(rowType, Row{"../Hall", 3}, std::nullopt);
    auto data = writer.mimeData();

    LogLines log;
    auto rows = readPasteboardRecords<Row>(*data, rowType, PasteboardOrigin::thisProgram,
                                           [](const Row& row) -> std::optional<std::string> {
                                               if (row.name.find('/') != std::string::npos)
                                                   return "a row's name is not one path component";
                                               return std::nullopt;
                                           });
    EXPECT_EQ(rows, (std::vector<Row>{{"Stage", 1}, {"Hall", 2}}));
    ASSERT_EQ(log.lines.size(), 3u) << "one line per skipped record";
    for (const std::string& line : log.lines)
        EXPECT_TRUE(line.starts_with("*** ERROR .pasteboard: ")) << line;
    EXPECT_NE(log.lines[0].find("number"), std::string::npos) << log.lines[0];
}

// The value stored under the type must decode to a list of blobs: a plist dictionary, and then
// bytes that are no plist, each yield no rows and add exactly one log line.
TEST(PasteboardRecords, AValueThatIsNoListOfBlobsGivesNoRows) {
    QMimeData data;
    auto notAList = plistOf(Json{{"name", "Stage"}});
    data.setData(rowType,
                 QByteArray(reinterpret_cast<const char*>(notAList.data()), qsizetype(notAList.size())));
    LogLines log;
    EXPECT_TRUE(readPasteboardRecords<Row>(data, rowType, PasteboardOrigin::thisProgram).empty());
    EXPECT_EQ(log.lines.size(), 1u);
    data.setData(rowType, "garbage");
    EXPECT_TRUE(readPasteboardRecords<Row>(data, rowType, PasteboardOrigin::thisProgram).empty());
    EXPECT_EQ(log.lines.size(), 2u);
}

} // namespace
} // namespace tandrel
