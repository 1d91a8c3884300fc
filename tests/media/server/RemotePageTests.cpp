// The pieces of the remote page and the server's rules that need no socket: escaping for each place
// a text is put, the page frame, content types, and the transfer limit's width and queue.
#include "media/server/DownloadSerializer.h"
#include "media/server/HTMLServer.h"
#include "media/server/MimeTypes.h"
#include "media/server/RemoteCuePage.h"
#include "model/foundation/PercentEncoding.h"
#include "model/foundation/coding/Coding.h"

#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tandrel {
namespace {

TEST(HTMLServer, EscapesEachOfTheFiveCharactersOnce) {
    EXPECT_EQ(HTMLServer::escape("&<\"'>"), "&amp;&lt;&quot;&apos;&gt;");
    EXPECT_EQ(HTMLServer::escape("&amp;"), "&amp;amp;");
    EXPECT_EQ(HTMLServer::escape("plain \u00e9"), "plain \u00e9");
}

TEST(HTMLServer, PageFramesTheBodyWithTitleStyleScriptAndFooter) {
    HTMLServer html({"Scene Tandrel", "1.2", "345", true});
    auto page = html.page(std::string("Show <1>"), "<p>body</p>");
    EXPECT_EQ(page.rfind("<!doctype html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n"
                         "<title>Show &lt;1&gt; \u2014 Scene Tandrel</title>\n<style>",
                         0),
              0u);
    EXPECT_NE(page.find("</style>\n<script>"), std::string::npos);
    EXPECT_NE(
        page.find("</script>\n</head>\n<body>\n<h1>Show &lt;1&gt;</h1>\n<p>body</p>\n<div class=\"footer\">"),
        std::string::npos);
    EXPECT_NE(page.find("<p>Scene Tandrel\n<span title=\"345\">1.2</span>\n</p>\n</div>\n</body>\n</html>"),
              std::string::npos);
    EXPECT_NE(page.find("#E6244F"), std::string::npos);

    auto untitled = HTMLServer({"Player", "1.2", "345", false}).page(std::nullopt, "");
    EXPECT_NE(untitled.find("<title>Player</title>"), std::string::npos);
    EXPECT_NE(untitled.find("<h1>Player</h1>"), std::string::npos);
    EXPECT_NE(untitled.find("#5BB21F"), std::string::npos);
    EXPECT_EQ(untitled.find("#E6244F"), std::string::npos);
}

TEST(RemoteCuePage, ListsCuesWithNamesEscapedAndIdentifiersEncodedForTheirPlace) {
    auto body =
        cueListBody({{"c1", "A & \"B\" <C"}, {"x');alert(1)//\"", "Second"}}, "http://studio.local:48184/");
    EXPECT_EQ(
        body.rfind("<h2>Cues</h2>\n<ol><li><p><button\n\ttype=\"button\"\n\ttitle=\"Perform Cue\"\n"
                   "\tonclick=\"cue_call('c1')\"\n><span>\u25B6</span>\n<b>A &amp; &quot;B&quot; &lt;C</b>\n"
                   "</button>\n<br>\n<code>\nPOST http://studio.local:48184/api/cue/c1\n</code></p></li>\n",
                   0),
        0u);
    // Nothing of the hostile identifier can close the string, the attribute or the path component.
    EXPECT_NE(body.find("cue_call('x%27%29%3Balert%281%29%2F%2F%22')"), std::string::npos);
    EXPECT_NE(body.find("api/cue/x%27%29%3Balert%281%29%2F%2F%22\n"), std::string::npos);
    // The page tells the outcome of a cue pressed below the list.
    const std::string outcome = "\n</ol>\n<p id=\"outcome\" role=\"status\"></p>";
    EXPECT_EQ(body.substr(body.size() - outcome.size()), outcome);

    EXPECT_EQ(cueListBody({}, "http://h:1/"), "<h2>Cues</h2>\n<ol>" + outcome);
}

TEST(RemoteCuePage, PercentEncodingKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(percentEncodeComponent("Az09-._~"), "Az09-._~");
    EXPECT_EQ(percentEncodeComponent("a b/\u00e9%"), "a%20b%2F%C3%A9%25");
}

TEST(MimeTypes, TypeFollowsTheExtension) {
    EXPECT_EQ(contentTypeForFileName("clip~K.mov"), "video/quicktime");
    EXPECT_EQ(contentTypeForFileName("PHOTO.JPG"), "image/jpeg");
    EXPECT_EQ(contentTypeForFileName("still.png"), "image/png");
    EXPECT_EQ(contentTypeForFileName("noextension"), "application/octet-stream");
    EXPECT_EQ(contentTypeForFileName("archive.xyz"), "application/octet-stream");
}

TEST(DownloadSerializer, WidthRule) {
    const std::pair<std::int64_t, int> cases[] = {{1, 1}, {4, 4}, {8, 8}, {0, 8}, {9, 1}, {100, 1}, {-3, 1}};
    for (auto [setting, width] : cases)
        EXPECT_EQ(fileTransferConcurrency(setting), width) << setting;
}

// A serializer of one slot, on settings of its own.
struct OneSlotSerializer {
    NotificationCenter center;
    UserDefaults defaults{std::make_unique<InMemoryUserDefaultsStorage>(), center};
    const bool registered = [this] {
        defaults.registerDefaults({{"FileTransferConcurrency", 1}});
        return true;
    }();
    DownloadSerializer serializer{defaults};
};

// The names of the grants, in the order they came on the serializer's threads.
class GrantLog {
public:
    std::function<void(DownloadSerializer::Slot)> grant(std::string name, bool keepSlot = false) {
        return [this, name, keepSlot](DownloadSerializer::Slot slot) {
            std::lock_guard lock(mutex_);
            names_.push_back(name);
            if (keepSlot)
                slots_.push_back(std::move(slot));
        };
    }
    std::vector<std::string> names() const {
        std::lock_guard lock(mutex_);
        return names_;
    }
    std::size_t count() const { return names().size(); }
    void releaseSlots() {
        std::lock_guard lock(mutex_);
        slots_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> names_;
    std::vector<DownloadSerializer::Slot> slots_;
};

// The order in which a serializer of one slot grants the askers, who all ask while the slot is
// held and give theirs back at once.
std::vector<std::string>
grantOrder(const std::vector<std::pair<std::string, HTTPTransferTurns::Standing>>& asking) {
    OneSlotSerializer one;
    GrantLog log;
    auto held = one.serializer.tryAcquire();
    EXPECT_TRUE(held);
    std::vector<std::unique_ptr<DownloadSerializer::Place>> places;
    for (const auto& [name, standing] : asking)
        places.push_back(one.serializer.request(log.grant(name), standing));
    held.reset();
    EXPECT_TRUE(eventually([&] { return log.count() == asking.size(); }));
    return log.names();
}

TEST(DownloadSerializer, StartingTransfersGoFirstThenThoseWhoseClientsHaveTakenWhatTheyWereGiven) {
    // A download that starts among thousands of transfers begins at once, and one among slow
    // readers is not queued behind the chunks that only fill their sockets.
    EXPECT_EQ(grantOrder({
                  {"slow reader, 512 KiB waiting", {true, 512u << 10}},
                  {"other slow reader, 512 KiB waiting", {true, 512u << 10}},
                  {"reader, 32 KiB waiting", {true, 32u << 10}},
                  {"download, all taken", {true, 0}},
                  {"download starting", {false, 0}},
                  {"other download starting", {false, 0}},
              }),
              (std::vector<std::string>{"download starting", "other download starting", "download, all taken",
                                        "reader, 32 KiB waiting", "slow reader, 512 KiB waiting",
                                        "other slow reader, 512 KiB waiting"}));
}

TEST(DownloadSerializer, ATransferStartingAmongManyStartingWaitsABoundedNumberOfTurns) {
    std::vector<std::pair<std::string, HTTPTransferTurns::Standing>> asking;
    for (int index = 0; index < 200; ++index)
        asking.push_back({"reader " + std::to_string(index), {false, 0}});
    asking.push_back({"download", {false, 0}});
    const auto names = grantOrder(asking);
    const auto turn = std::find(names.begin(), names.end(), "download") - names.begin();
    EXPECT_LE(turn, 1) << "the download had its first turn after " << turn << " others";
    EXPECT_EQ(names.front(), "reader 0") << "the first to ask is not passed over for good";
}

TEST(DownloadSerializer, GrantsInOrderAndAPlaceGivenUpLeavesTheQueue) {
    OneSlotSerializer one;
    auto& serializer = one.serializer;
    GrantLog log; // each slot kept until released
    auto first = serializer.tryAcquire();
    ASSERT_TRUE(first);
    auto second = serializer.request(log.grant("second", true));
    auto third = serializer.request(log.grant("third", true));
    auto fourth = serializer.request(log.grant("fourth", true));
    EXPECT_EQ(serializer.waitingTransfers(), 3);
    third.reset(); // its client went
    EXPECT_EQ(serializer.waitingTransfers(), 2);
    first.reset();
    ASSERT_TRUE(eventually([&] { return log.count() == 1; }));
    EXPECT_EQ(log.names(), std::vector<std::string>{"second"});
    // A wider limit lets the next waiter start at once.
    one.defaults.set("FileTransferConcurrency", 2);
    ASSERT_TRUE(eventually([&] { return log.count() == 2; }));
    EXPECT_EQ(log.names(), (std::vector<std::string>{"second", "fourth"}));
    EXPECT_FALSE(serializer.tryAcquire()); // both slots are taken
    log.releaseSlots();
    EXPECT_EQ(serializer.activeTransfers(), 0);
    EXPECT_TRUE(serializer.tryAcquire());
}

} // namespace
} // namespace tandrel
