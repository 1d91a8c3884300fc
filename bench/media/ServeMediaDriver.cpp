// Serves the files of one folder through the media server on 127.0.0.1 until it is told to stop,
// for serve_throughput.sh, nginx_comparison.sh and body_memory_benchmark. It carries the gateway's
// route as the controller does, without a gateway behind it (posts are received whole, then
// answered 404), and raises its limit of open descriptors at start as the programs do. Prints
// "port <n>" once listening; on SIGTERM or SIGINT prints
// "peak-resident-kib <n>" and ends. With a port it listens on that one (a controller's media server
// shares the port of its gateway); "default" keeps the shipped transfer width.
//
// usage: serve_media_driver <folder> [FileTransferConcurrency|default] [port]
#include "app/DescriptorLimit.h"
#include "gateway/GatewayHTTPHandler.h"
#include "media/http/HTTPPageReturns.h"
#include "media/server/MediaServer.h"
#include "model/foundation/coding/Coding.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <string_view>

using namespace tandrel;

namespace {

volatile std::sig_atomic_t stopRequested = 0;
// Wakes the driver's thread for posted work and for the stop signal: it sleeps until then, so that an
// idle server's processor time is the server's alone.
int wakeDescriptor = -1;

void wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeDescriptor, &one, sizeof one);
}

// The driver's own thread serves as main thread; it runs what is posted and waits for the stop signal.
class IdleMainQueue final : public MainQueue {
public:
    void post(Task task) override {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake();
    }
    TimerHandle scheduleTimer(Seconds, Task) override { return {}; }
    void runPending() {
        std::deque<Task> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks)
            task();
    }

private:
    std::mutex mutex_;
    std::deque<Task> tasks_;
};

std::string statusField(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return line.substr(field.size());
    return "?";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: serve_media_driver <folder> [FileTransferConcurrency|default] [port]\n";
        return 2;
    }
    raiseDescriptorLimit();
    wakeDescriptor = ::eventfd(0, EFD_CLOEXEC);
    std::signal(SIGTERM, [](int) {
        stopRequested = 1;
        wake();
    });
    std::signal(SIGINT, [](int) {
        stopRequested = 1;
        wake();
    });

    UserDefaults& defaults = UserDefaults::standard();
    defaults.registerDefaults(mediaServerDefaults());
    if (argc > 2 && std::string_view(argv[2]) != "default")
        defaults.set("FileTransferConcurrency", std::atoll(argv[2]));

    IdleMainQueue mainThread;
    // The pages of request bodies are emptied off the server's threads, as in the programs.
    const HTTPPageReturns pageReturns;
    DownloadSerializer serializer(defaults);
    MediaServerServices services;
    services.mainQueue = &mainThread;
    services.serializer = &serializer;
    services.identity = {"Tandrel benchmark", "0", "0", true};
    MediaServerConfiguration configuration;
    configuration.port = argc > 3 ? std::uint16_t(std::atoi(argv[3])) : 0;
    configuration.ipv4Address = "127.0.0.1";
    configuration.ipv6Address = "::1";
    GatewayHTTPRoute gatewayRoute;
    try {
        MediaServer server(services, configuration);
        server.setGatewayHandler(gatewayHTTPHandler(gatewayRoute));
        server.setServedMedia(ServedMedia{argv[1], std::nullopt});
        std::cout << "port " << server.port() << std::endl;
        while (!stopRequested) {
            std::uint64_t wakes = 0;
            [[maybe_unused]] const auto read = ::read(wakeDescriptor, &wakes, sizeof wakes);
            mainThread.runPending();
        }
    } catch (const MediaServerError& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    std::cout << "peak-resident-kib" << statusField("VmHWM:") << std::endl;
    return 0;
}
