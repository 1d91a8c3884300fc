// About and acknowledgements, the networking and updates panes, the QR code and the menu insertion:
// what each shows, and what the user's clicks change.
#include "app/UpdateManager.h"
#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/shell/AboutWindow.h"
#include "ui/shell/ApplicationShell.h"
#include "ui/shell/PreferencePanes.h"
#include "ui/shell/QRCode.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <utility>

namespace tandrel {
namespace {

// Keeps the question up until the test answers it.
struct ScriptedAlerts final : AlertPresenter {
    int shown = 0;
    // answer() swaps this callback out for null before calling it, so a callback that asks again
    // can store its new question here without being overwritten mid-call.
    Answered waiting;
    void ask(const Alert&, Answered answered) override {
        ++shown;
        waiting = std::move(answered);
    }
    void answer(std::size_t button) { std::exchange(waiting, nullptr)(button); }
};

class ShellWindows : public ::testing::Test {
protected:
    void SetUp() override { widgetTestApplication(); }
    NotificationCenter center;
    UserDefaults defaults{std::make_unique<InMemoryUserDefaultsStorage>(), center};
};

// Links the window opens go to the recording lambda, so the website and feedback clicks are
// checked through `opened` in click order.
TEST_F(ShellWindows, AboutShowsNameVersionWebsiteAndNDI) {
    std::vector<std::string> opened;
    AboutWindow about(std::nullopt, [&](const std::string& url) { opened.push_back(url); });
    about.showWindow();
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("appNameLabel"))->text(), "SCENE TANDREL");
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("appVersionLabel"))->text(),
              "Version 1.2 (?)\ntandrel.example\n\nNDI Unavailable");
    about.findChild<QPushButton*>(QStringLiteral("websiteButton"))->click();
    about.findChild<QPushButton*>(QStringLiteral("feedbackButton"))->click();
    EXPECT_EQ(opened,
              (std::vector<std::string>{"https://tandrel.example/", "mailto:feedback@tandrel.example"}));

    auto& thanks = about.acknowledgementsWindow();
    // acknowledgementsWindow returns the same object on every call, so asking twice reuses one
    // window rather than building another.
    EXPECT_EQ(&thanks, &about.acknowledgementsWindow());
    thanks.show();
    // Equal minimum and maximum sizes mean the acknowledgements window cannot be resized.
    EXPECT_EQ(thanks.minimumSize(), thanks.maximumSize());
    EXPECT_TRUE(thanks.textView()->toPlainText().startsWith(
        "Scene Tandrel is possible with the help of the following third party libraries:"));
}

TEST_F(ShellWindows, NetworkingPaneShowsTheServersLinkAndCodeOrWhyNot) {
    std::optional<std::string> address;
    // The pane asks the lambda for the address whenever it refreshes, so the test changes what the
    // server reports just by assigning `address`.
    NetworkingPane pane(defaults, [&] { return address; });
    EXPECT_EQ(pane.linkLabel()->text(), "Server is not currently running.");
    EXPECT_TRUE(pane.qrCodeView()->isHidden());

    address = "http://stage-mac:48184/";
    // The pane listens on the default centre, not the fixture's `center`; processEvents then runs
    // any refresh the post leaves on the event loop before the checks.
    NotificationCenter::defaultCenter().post("mediaServerStateDidChange", nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane.linkLabel()->text().contains(QStringLiteral("href=\"http://stage-mac:48184/\"")));
    EXPECT_FALSE(pane.qrCodeView()->isHidden());
    EXPECT_FALSE(pane.qrCodeView()->pixmap().isNull());
}

TEST_F(ShellWindows, UpdatesPaneGoesBackWhenTheUserCancels) {
    ScriptedAlerts alerts;
    UpdateManager updates(defaults, alerts);
    int checks = 0;
    // `checks` counts calls of the callback the pane runs for its check-for-updates button.
    UpdatesPane pane(defaults, updates, [&] { ++checks; });
    auto* beta = pane.betaCheckBox();
    EXPECT_FALSE(beta->isChecked());

    beta->click();
    EXPECT_EQ(alerts.shown, 1);
    // The click only raises the question; the box and the channel change once the alert is
    // answered.
    EXPECT_FALSE(beta->isChecked()) << "the channel changed before the answer";
    // Button index 1 is the cancel choice, so the box and the channel both stay as they were.
    alerts.answer(1); // Cancel
    EXPECT_FALSE(beta->isChecked());
    EXPECT_FALSE(updates.isUsingBetaChannel());

    beta->click();
    EXPECT_FALSE(beta->isChecked());
    // Button index 0 confirms; only then is the box checked and the allowed channels narrowed to
    // "beta" alone.
    alerts.answer(0);
    EXPECT_TRUE(beta->isChecked());
    EXPECT_EQ(updates.allowedChannels(), std::set<std::string>{"beta"});

    // Writing the setting directly shows the box follows the stored value, not only its own
    // clicks.
    defaults.set(UpdateManager::betaChannelKey, false); // changed elsewhere
    EXPECT_FALSE(beta->isChecked());

    pane.findChild<QPushButton*>(QStringLiteral("checkForUpdatesButton"))->click();
    EXPECT_EQ(checks, 1);
}

TEST(QRCode, FinderPatternsInAQuietZone) {
    widgetTestApplication();
    const int scale = 3;
    // Each module is drawn as a scale×scale square, so sampling (x·3+1, y·3+1) reads the middle
    // pixel of module (x, y).
    QImage code = qrCodeImage("http://stage-mac:48184/", scale);
    ASSERT_FALSE(code.isNull());
    EXPECT_EQ(code.width(), code.height());
    const int modules = code.width() / scale;
    // The width is the symbol plus four quiet modules per side, and QR symbols are 17+4v modules
    // wide; version 1 gives 21+8=29, and (29−8)%4=1.
    EXPECT_EQ((modules - 8) % 4, 1); // 21, 25, 29 ... modules inside the quiet zone
    auto dark = [&](int x, int y) { return qGray(code.pixel(x * scale + 1, y * scale + 1)) < 128; };
    // Row 0 and column 0 lie in the quiet zone, so every module on them must be light.
    for (int at = 0; at < modules; ++at) {
        EXPECT_FALSE(dark(at, 0));
        EXPECT_FALSE(dark(0, at));
    }
    // The top-left finder: a dark 7x7 ring, a light ring, a dark 3x3 centre.
    for (int at = 0; at < 7; ++at) {
        // The finder begins at module 4, just past the quiet zone: its top edge, left edge and
        // right edge at 4+6=10 are all dark.
        EXPECT_TRUE(dark(4 + at, 4));
        EXPECT_TRUE(dark(4, 4 + at));
        EXPECT_TRUE(dark(10, 4 + at));
    }
    // (5,5) sits on the light ring one module in; (7,7) is the middle of the dark 3×3 core at 4+3.
    EXPECT_FALSE(dark(5, 5));
    EXPECT_TRUE(dark(7, 7));
    EXPECT_NE(qrCodeImage("http://other:48184/", scale), code);
    // An empty string gives a null image rather than a code.
    EXPECT_TRUE(qrCodeImage("", scale).isNull());
}

TEST(MenuInsertion, DirectlyAfterTheAnchorOrLast) {
    widgetTestApplication();
    QMenu menu;
    QAction* first = menu.addAction(QStringLiteral("First"));
    QAction* last = menu.addAction(QStringLiteral("Last"));
    QAction check(QStringLiteral("Check for Updates…"));
    // The action lands right after its anchor, between First and Last at index 1.
    insertActionAfter(menu, first, &check);
    EXPECT_EQ(menu.actions().indexOf(&check), 1);
    QAction other(QStringLiteral("Other"));
    // With the last action as anchor, the new one ends up last.
    insertActionAfter(menu, last, &other);
    EXPECT_EQ(menu.actions().back(), &other);
}

} // namespace
} // namespace tandrel
