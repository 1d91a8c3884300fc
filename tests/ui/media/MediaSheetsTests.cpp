// The media explorer and URL picker sheets as the operator meets them: typing a URL, the group
// rows with a recent and a live source, choosing, and the alert for a text that is no URL.
#include "engine/capture/CaptureDevice.h"
#include "engine/capture/InProcessNdi.h"
#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"
#include "support/QtEventsEventually.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/media/MediaExplorerSheet.h"
#include "ui/media/UrlPickerSheet.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace tandrel {
namespace {

using UrlPickerTest = WidgetTestCase;

// The callback reads the picker's visibility through a pointer that is set after construction,
// because the lambda is built before sheet exists.
TEST_F(UrlPickerTest, OpenIsEnabledOnlyForACompleteUrlAndClosesBeforeHandingItOn) {
    bool pickerShownWhenOpened = true;
    QString opened;
    UrlPickerSheet* picker = nullptr;
    UrlPickerSheet sheet([&](const QString& text) {
        pickerShownWhenOpened = picker->isVisible();
        opened = text;
    });
    picker = &sheet;
    sheet.show();
    EXPECT_FALSE(sheet.openButton()->isEnabled());
    const struct {
        const char* typed;
        bool enabled;
    } steps[] = {{"rtsp:/", false}, {"/", false}, {"a", true}, {" b", false}};
    // The field is cleared so that the typed steps start from an empty text.
    sheet.urlField()->clear();
    for (const auto& step : steps) {
        QTest::keyClicks(sheet.urlField(), QString::fromUtf8(step.typed));
        EXPECT_EQ(sheet.openButton()->isEnabled(), step.enabled) << sheet.urlField()->text().toStdString();
    }
    sheet.urlField()->setText(QStringLiteral("http://127.0.0.1:8080/live/stream.m3u8"));
    QTest::mouseClick(sheet.openButton(), Qt::LeftButton);
    EXPECT_EQ(opened, QStringLiteral("http://127.0.0.1:8080/live/stream.m3u8"));
    // The sheet was already hidden when it handed the text on.
    EXPECT_FALSE(pickerShownWhenOpened);
}

// With no devices, the explorer shows no capture section.
class FixedCaptureList final : public CaptureDeviceList {
public:
    std::vector<CaptureDevice> devices() const override { return {}; }
};

class MediaExplorerSheetTest : public WidgetTestCase {
protected:
    // The in-process network serves as the global NDI backend while the sheet lives. The
    // destructor body clears it, which runs before network itself is destroyed.
    MediaExplorerSheetTest() { ndi::setBackend(&network); }
    ~MediaExplorerSheetTest() override { ndi::setBackend(nullptr); }

    std::unique_ptr<MediaExplorerSheet> makeSheet() {
        return std::make_unique<MediaExplorerSheet>(
            defaults, devices, [this](const SlideData_v1& record) { loaded.push_back(record); });
    }
    // Widgets are found by object name, so these tests depend on "sourcesTable" and the button
    // names staying as they are.
    static QTableView* table(QWidget& sheet) { return sheet.findChild<QTableView*>("sourcesTable"); }
    static QPushButton* button(QWidget& sheet, const char* name) {
        return sheet.findChild<QPushButton*>(name);
    }
    static QString cellText(QWidget& sheet, int row) {
        return table(sheet)->model()->index(row, 0).data().toString();
    }

    ndi::InProcessNdi network;
    UserDefaults defaults;
    FixedCaptureList devices;
    std::vector<SlideData_v1> loaded;
};

TEST_F(MediaExplorerSheetTest, ListsARecentAndALiveSourceAndChoosesTheSource) {
    defaults.set("NetworkExplorerRecents", Json({"rtsp://camera.local/main"}));
    auto sender = network.addSender("HOST (Camera 1)");
    auto sheet = makeSheet();
    sheet->show();
    // Sources arrive through Qt events, so the test waits for five rows: the recents header, the
    // URL, the NDI header, the source and the NDI footer.
    ASSERT_TRUE(eventuallyInQtEvents([&] { return table(*sheet)->model()->rowCount() == 5; }));
    EXPECT_EQ(cellText(*sheet, 0), "Recent");
    EXPECT_EQ(cellText(*sheet, 1), "rtsp://camera.local/main");
    // Column 1 holds the item's kind, "URL" for a recent URL.
    EXPECT_EQ(table(*sheet)->model()->index(1, 1).data().toString(), "URL");
    EXPECT_EQ(cellText(*sheet, 3), "HOST (Camera 1)");
    auto* footer = sheet->findChild<QLabel*>("ndiFooter");
    ASSERT_TRUE(footer);
    EXPECT_TRUE(footer->text().contains("registered trademark"));
    EXPECT_TRUE(footer->openExternalLinks());
    EXPECT_FALSE(button(*sheet, "chooseButton")->isEnabled());

    // A second source arrives while the sheet shows.
    network.addSender("HOST (Camera 2)");
    // A second sender adds one row, giving six.
    ASSERT_TRUE(eventuallyInQtEvents([&] { return table(*sheet)->model()->rowCount() == 6; }));

    table(*sheet)->selectRow(0); // a header: nothing to choose
    EXPECT_FALSE(button(*sheet, "chooseButton")->isEnabled());
    table(*sheet)->selectRow(3);
    ASSERT_TRUE(button(*sheet, "chooseButton")->isEnabled());
    // Choosing loads the selected source, hides the sheet and accepts the dialog.
    QTest::mouseClick(button(*sheet, "chooseButton"), Qt::LeftButton);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].kind(), LayerKind::videoNDI);
    EXPECT_EQ(loaded[0].name, "HOST (Camera 1)");
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST_F(MediaExplorerSheetTest, NothingToListAndATextThatIsNoUrl) {
    auto sheet = makeSheet();
    sheet->show();
    EXPECT_EQ(table(*sheet)->model()->rowCount(), 0);
    EXPECT_FALSE(button(*sheet, "chooseButton")->isEnabled());

    // A text that is no URL opens the alert named "invalidUrlAlert", keeps the sheet shown and
    // loads nothing.
    sheet->openUrlString(QStringLiteral("rtsp:// camera"));
    auto* alert = sheet->findChild<QMessageBox*>("invalidUrlAlert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Failed to open URL");
    EXPECT_EQ(alert->informativeText(), "This is not a valid URL.");
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(loaded.empty());
}

} // namespace
} // namespace tandrel
