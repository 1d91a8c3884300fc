// Media that cannot play fails its item with a reason, and the main thread never waits on it: a
// FIFO named as a file (whose open would wait for a writer) is refused, under every name FFmpeg
// opens local files by.
#include "engine/av/AudioTrack.h"
#include "engine/av/PlayerItem.h"
#include "support/CaseNames.h"
#include "support/Eventually.h"
#include "support/ManualMainQueue.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tandrel::av {
namespace {

struct LocalName {
    const char* name;
    const char* scheme; // put before the path
    friend void PrintTo(const LocalName& n, std::ostream* os) { *os << n.name; }
};

class FifoItemTest : public ::testing::TestWithParam<LocalName> {
protected:
    FakeMainThread mainThread;
    TemporaryFolder folder;
};

TEST_P(FifoItemTest, IsRefusedAndReleasedWithoutWaiting) {
    const std::string fifo = (folder.path() / "feed.ts").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto item = std::make_unique<PlayerItem>(GetParam().scheme + fifo);
    item->activate();
    item->activateSound(AudioFormat{}, 1);
    EXPECT_TRUE(eventually(mainThread.queue, [&] { return item->status() == PlayerItem::Status::failed; }));
    EXPECT_NE(item->error().find("not a regular file"), std::string::npos) << item->error();

    // Released off the test's thread, so that a release that waits fails the test instead of
    // hanging it; a writer opening the FIFO at the end lets a waiting open go.
    std::atomic<bool> released = false;
    std::thread releasing([&] {
        item.reset();
        released = true;
    });
    EXPECT_TRUE(eventually([&] { return released.load(); }));
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
    releasing.join();
}

INSTANTIATE_TEST_SUITE_P(Names, FifoItemTest,
                         ::testing::Values(LocalName{"plainPath", ""}, LocalName{"fileUrl", "file:"}),
                         NameByField<&LocalName::name>{});

} // namespace
} // namespace tandrel::av
