// The engine's event loop never waits for a disk: while a file's read is held (as a slow disk holds
// it), a route on the same single loop thread is answered, and the file arrives whole once the read
// goes on; for a file sent whole and for one sent in turns. A read is held by a watch on the file's
// access that the test answers (fanotify, which needs the right to administer the system: skipped
// without it, or where the temporary folder keeps files in memory).
#include "media/http/HTTPFileResponse.h"
#include "media/http/HTTPServer.h"
#include "media/http/HTTPTransferTurns.h"
#include "support/Eventually.h"
#include "support/RawHTTPClient.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace tandrel {
namespace {

using namespace std::chrono_literals;

// Holds every read of one file until let go; reads after that go on at once.
class HeldReads {
public:
    explicit HeldReads(const std::string& path) {
        watch_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_LARGEFILE);
        if (watch_ >= 0 &&
            ::fanotify_mark(watch_, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, path.c_str()) != 0) {
            ::close(watch_);
            watch_ = -1;
        }
        if (watch_ >= 0)
            answering_ = std::thread([this] { answer(); });
    }
    ~HeldReads() {
        letGo();
        stopping_ = true;
        if (answering_.joinable())
            answering_.join();
        if (watch_ >= 0)
            ::close(watch_);
    }
    bool watching() const { return watch_ >= 0; }
    bool holding() const { return held_ > 0; }
    void letGo() { holding_ = false; }

private:
    void allow(int file) const {
        const fanotify_response response{file, FAN_ALLOW};
        [[maybe_unused]] auto written = ::write(watch_, &response, sizeof response);
        ::close(file);
    }
    void answer() {
        std::vector<int> waiting;
        while (!stopping_ || !waiting.empty()) {
            pollfd ready{watch_, POLLIN, 0};
            ::poll(&ready, 1, 10);
            alignas(fanotify_event_metadata) char events[4096];
            const auto count = ::read(watch_, events, sizeof events);
            auto* event = reinterpret_cast<const fanotify_event_metadata*>(events);
            for (auto left = count; left > 0 && FAN_EVENT_OK(event, left);
                 event = FAN_EVENT_NEXT(event, left)) {
                waiting.push_back(event->fd);
                ++held_;
            }
            if (!holding_) {
                for (const int file : waiting)
                    allow(file);
                waiting.clear();
            }
        }
    }

    int watch_ = -1;
    std::atomic<bool> holding_{true};
    std::atomic<bool> stopping_{false};
    std::atomic<int> held_{0};
    std::thread answering_;
};

// Turns granted at once, on the thread that asks.
class FreeTurns final : public HTTPTransferTurns {
public:
    Ticket queue(std::function<void(Turn)> granted, Standing) override {
        granted(std::make_shared<int>(0));
        return std::make_shared<int>(0);
    }
};

// A file on the temporary folder's disk, out of the system's cache; opened for serving after its
// reads are watched (a file opened before is not watched).
class FileOnDisk {
public:
    explicit FileOnDisk(const std::string& content)
        : path_(std::filesystem::temp_directory_path() /
                ("disk-read-" + std::to_string(::getpid()) + "-" + std::to_string(content.size()))) {
        const int written = ::open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
        [[maybe_unused]] auto count = ::write(written, content.data(), content.size());
        ::fsync(written);
        ::posix_fadvise(written, 0, 0, POSIX_FADV_DONTNEED);
        ::close(written);
    }
    ~FileOnDisk() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        std::filesystem::remove(path_);
    }
    std::string path() const { return path_; }
    // Whether none of it is in the system's cache.
    bool uncached() const {
        const int opened = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        ::fstat(opened, &status);
        void* mapped = ::mmap(nullptr, status.st_size, PROT_READ, MAP_SHARED, opened, 0);
        const long page = ::sysconf(_SC_PAGESIZE);
        std::vector<unsigned char> pages((status.st_size + page - 1) / page);
        const bool looked = mapped != MAP_FAILED && ::mincore(mapped, status.st_size, pages.data()) == 0;
        if (mapped != MAP_FAILED)
            ::munmap(mapped, status.st_size);
        ::close(opened);
        return looked && std::none_of(pages.begin(), pages.end(), [](unsigned char in) { return in & 1; });
    }
    void open() { descriptor_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC); }
    OpenFileFacts facts() const {
        struct stat status {};
        ::fstat(descriptor_, &status);
        return {descriptor_, static_cast<std::uint64_t>(status.st_size), status.st_mtim, "video/quicktime"};
    }

private:
    std::filesystem::path path_;
    int descriptor_ = -1;
};

TEST(HTTPDiskReadsTest, ARouteIsAnsweredWhileAFileReadIsHeld) {
    for (const bool inTurns : {false, true}) {
        SCOPED_TRACE(inTurns ? "in turns" : "sent whole");
        std::string content(inTurns ? 3u << 20 : 100'000, '\0');
        for (std::size_t index = 0; index < content.size(); ++index)
            content[index] = static_cast<char>('a' + index % 19);
        FileOnDisk file(content);
        if (!file.uncached())
            GTEST_SKIP() << "the temporary folder keeps its files in memory";
        HeldReads held(file.path());
        if (!held.watching())
            GTEST_SKIP() << "no right to hold a file's reads";
        file.open();
        FreeTurns turns;
        HTTPRouter router;
        router.add("/file", [&](const HTTPRequest& request) -> HTTPReply {
            auto response = fileResponse(request, file.facts());
            if (inTurns)
                response.file->turns = &turns;
            return response;
        });
        router.add("/route",
                   [](const HTTPRequest&) -> HTTPReply { return HTTPResponse(200, "text/plain", "ok"); });
        HTTPServerLimits limits;
        limits.threads = 1;
        HTTPServer server(router, limits);
        const auto port = server.listen("127.0.0.1", 0);

        std::optional<RawHTTPResponse> download;
        std::thread client([&] { download = rawHTTPRequest(port, "GET", "/file"); });
        EXPECT_TRUE(eventually([&] { return held.holding(); }));
        const auto answer = rawHTTPRequest(port, "GET", "/route");
        held.letGo();
        client.join();
        ASSERT_TRUE(answer) << "the route waited for the disk";
        EXPECT_EQ(answer->body, "ok");
        ASSERT_TRUE(download);
        EXPECT_EQ(download->status, 200);
        EXPECT_TRUE(download->body == content) << download->body.size() << " bytes";
    }
}

} // namespace
} // namespace tandrel
