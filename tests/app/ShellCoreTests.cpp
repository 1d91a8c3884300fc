// The delayed refresh runs once for a burst of requests, a second after the first; one copy of the
// program holds the single-instance lock, a second cannot take it until the first lets go, and a
// process of another user's holding the lock's name keeps no copy out and lets no second copy in.
#include "app/DelayedRefresh.h"
#include "app/SingleInstance.h"
#include "support/ManualMainQueue.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace tandrel {
namespace {

TEST(DelayedRefresh, TenRequestsWithinASecondGiveOneRefreshASecondAfterTheFirst) {
    FakeMainThread main;
    int refreshes = 0;
    DelayedRefresh refresh(Seconds(1), [&] { ++refreshes; });
    for (int at = 0; at < 10; ++at) {
        refresh.request();
        main.clock.advance(Seconds(0.09));
    }
    EXPECT_EQ(refreshes, 0);
    main.clock.advance(Seconds(0.1));
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(refresh.isPending());
    main.clock.advance(Seconds(5));
    EXPECT_EQ(refreshes, 1);

    refresh.request();
    main.clock.advance(Seconds(1));
    EXPECT_EQ(refreshes, 2);
}

TEST(DelayedRefresh, GoingAwayWithdrawsThePendingRefresh) {
    FakeMainThread main;
    int refreshes = 0;
    {
        DelayedRefresh refresh(Seconds(1), [&] { ++refreshes; });
        refresh.request();
    }
    main.clock.advance(Seconds(2));
    EXPECT_EQ(refreshes, 0);
}

// A process of the root user's making, run as `uid` (or in a network namespace of its own when
// `uid` is none), that keeps what `work` took until the test ends it; `work` answers whether it
// took it. Root only.
class ForkedHolder {
public:
    template <class Work> ForkedHolder(std::optional<uid_t> uid, Work work) {
        int answer[2], end[2];
        if (::pipe(answer) != 0 || ::pipe(end) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(answer[0]);
            ::close(end[1]);
            const bool entered =
                uid ? ::setgid(*uid) == 0 && ::setuid(*uid) == 0 : ::unshare(CLONE_NEWNET) == 0;
            const char took = entered && work() ? 'y' : 'n';
            (void)!::write(answer[1], &took, 1);
            char ignored;
            (void)!::read(end[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(answer[1]);
        ::close(end[0]);
        end_ = end[1];
        char took = 'n';
        took_ = ::read(answer[0], &took, 1) == 1 && took == 'y';
        ::close(answer[0]);
    }
    ~ForkedHolder() { leave(); }
    bool took() const { return took_; }
    void leave() {
        if (pid_ <= 0)
            return;
        ::close(end_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int end_ = -1;
    bool took_ = false;
};

// Binds the abstract name `name` for the life of the process.
bool bindAbstract(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path + 1, sizeof(address.sun_path) - 2);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    return socket >= 0 &&
           ::bind(socket, reinterpret_cast<const sockaddr*>(&address),
                  static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0;
}

// Names of this run alone, apart from a controller that runs on this machine.
std::string editionOfThisRun() {
    return "QLP-TANDREL-test-" + std::to_string(::getpid());
}

TEST(SingleInstance, OneHolderAtATime) {
    const std::string edition = editionOfThisRun();
    TemporaryFolder staging;
    {
        SingleInstanceLock first(edition, staging.path());
        EXPECT_TRUE(first.isHeld());
        SingleInstanceLock second(edition, staging.path());
        EXPECT_FALSE(second.isHeld());
        // The name alone keeps a copy out whose staging area is elsewhere.
        TemporaryFolder otherStaging;
        SingleInstanceLock elsewhere(edition, otherStaging.path());
        EXPECT_FALSE(elsewhere.isHeld());
        SingleInstanceLock otherEdition(edition + "-PLAY", staging.path());
        EXPECT_TRUE(otherEdition.isHeld());
        // A test's copies keep a lock of their own, and keep each other out.
        ::setenv("TANDREL_TEST_INSTANCE", staging.path().c_str(), 1);
        SingleInstanceLock testCopy(edition, otherStaging.path());
        SingleInstanceLock secondTestCopy(edition, otherStaging.path());
        ::unsetenv("TANDREL_TEST_INSTANCE");
        EXPECT_TRUE(testCopy.isHeld());
        EXPECT_FALSE(secondTestCopy.isHeld());
        if (::getuid() == 0) {
            // A copy in a network namespace of its own runs, with the same staging area.
            ForkedHolder inOwnNetwork(std::nullopt,
                                      [&] { return SingleInstanceLock(edition, staging.path()).isHeld(); });
            EXPECT_TRUE(inOwnNetwork.took());
        }
    }
    SingleInstanceLock afterwards(edition, staging.path());
    EXPECT_TRUE(afterwards.isHeld());

    auto alert = singleInstanceAlert("Scene Tandrel");
    EXPECT_EQ(alert.message, "Only one copy of Scene Tandrel can be running at a time.");
    EXPECT_EQ(alert.informativeText, "Quit other running copies of Scene Tandrel before opening this one.");
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"Quit"});
}

TEST(SingleInstance, AnotherUsersProcessHoldingTheNameKeepsNoCopyOutAndLetsNoSecondIn) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root, to start a process as another user";
    const std::string edition = editionOfThisRun();
    const std::string name = singleInstanceName(edition);
    TemporaryFolder staging;
    ForkedHolder stranger(65534, [&] { return bindAbstract(name); });
    ASSERT_TRUE(stranger.took()) << "user nobody could not bind " << name;
    auto first = std::make_unique<SingleInstanceLock>(edition, staging.path());
    EXPECT_TRUE(first->isHeld()) << "a stranger holding the name kept the first copy out";
    EXPECT_FALSE(SingleInstanceLock(edition, staging.path()).isHeld()) << "while a stranger holds the name";
    stranger.leave();
    EXPECT_FALSE(SingleInstanceLock(edition, staging.path()).isHeld()) << "once the stranger let the name go";
    first.reset();
    EXPECT_TRUE(SingleInstanceLock(edition, staging.path()).isHeld());

    // A lock file of another user's at the lock's place, held, holds nothing of this user's.
    std::vector<int> heldFiles;
    for (const auto& entry : std::filesystem::directory_iterator(staging.path())) {
        ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
        heldFiles.push_back(::open(entry.path().c_str(), O_RDONLY));
        ASSERT_EQ(::flock(heldFiles.back(), LOCK_EX | LOCK_NB), 0);
    }
    ASSERT_FALSE(heldFiles.empty());
    ForkedHolder nameHolder(65534, [&] { return bindAbstract(name); });
    ASSERT_TRUE(nameHolder.took());
    EXPECT_TRUE(SingleInstanceLock(edition, staging.path()).isHeld())
        << "another user's name and lock file kept the copy out";
    for (const int file : heldFiles)
        ::close(file);
}

} // namespace
} // namespace tandrel
