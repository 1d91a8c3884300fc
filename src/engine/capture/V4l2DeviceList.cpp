/*
 * Lists the V4L2 capture nodes under a device folder and keeps that list current. scan gathers the
 * video* entries, sorts them by number and probes each with VIDIOC_QUERYCAP, keeping only nodes
 * that capture video. The constructor scans once, then starts a watcher thread that polls inotify
 * and an eventfd. After any video* event the watcher posts a rescan to the main queue, and rescan
 * notifies observers only when the list differs. The destructor clears the shared alive flag,
 * wakes the watcher through the eventfd and joins it.
 */
#include "engine/capture/V4l2DeviceList.h"

#include "model/foundation/MainQueue.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tandrel {

namespace {

std::string lowercase(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The name of the /dev/v4l/by-id link that points at `node`, or empty.
std::string byIdName(const std::filesystem::path& folder, const std::filesystem::path& node) {
    std::error_code error;
    // The node and each link are both resolved, so the comparison is made on the real device file.
    const auto target = std::filesystem::canonical(node, error);
    if (error)
        return {};
    for (const auto& entry : std::filesystem::directory_iterator(folder / "v4l/by-id", error))
        if (std::filesystem::canonical(entry.path(), error) == target && !error)
            return entry.path().filename().string();
    return {};
}

std::optional<CaptureDevice> probe(const std::filesystem::path& folder, const std::filesystem::path& node) {
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    v4l2_capability capability{};
    const bool answered = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
    ::close(fd);
    if (!answered)
        return std::nullopt;
    // `capabilities` covers the whole device. When DEVICE_CAPS is set, device_caps describes this
    // node alone, and that is what decides whether the node captures.
    const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0
                                   ? capability.device_caps
                                   : capability.capabilities;
    if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0) // metadata nodes and outputs
        return std::nullopt;
    CaptureDevice device;
    device.name = reinterpret_cast<const char*>(capability.card);
    const std::string bus = reinterpret_cast<const char*>(capability.bus_info);
    device.uniqueID = byIdName(folder, node);
    // The fallback order is the by-id link name, then the bus info, then the node path itself.
    if (device.uniqueID.empty())
        device.uniqueID = bus.empty() ? node.string() : bus;
    device.url = node.string();
    const std::string name = lowercase(device.name);
    device.builtIn = bus.starts_with("platform:") || name.find("integrated") != std::string::npos ||
                     name.find("built-in") != std::string::npos;
    return device;
}

int videoIndex(const std::filesystem::path& node) {
    // Skips the five letters of "video", so "video10" gives 10 and sorts after "video2", which
    // plain name order would not do.
    return std::atoi(node.filename().string().c_str() + 5);
}

} // namespace

std::vector<CaptureDevice> V4l2DeviceList::scan(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> nodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().filename().string().starts_with("video"))
            nodes.push_back(entry.path());
    std::ranges::sort(nodes, {}, videoIndex);
    std::vector<CaptureDevice> devices;
    for (const auto& node : nodes)
        if (auto device = probe(folder, node))
            devices.push_back(std::move(*device));
    return devices;
}

V4l2DeviceList::V4l2DeviceList(std::filesystem::path devices)
    : folder_(std::move(devices)), devices_(scan(folder_)) {
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    if (inotify_ >= 0 && wake_ >= 0 &&
        ::inotify_add_watch(inotify_, folder_.c_str(), IN_CREATE | IN_DELETE | IN_ATTRIB) >= 0)
        watcher_ = std::thread([this] { watch(); });
}

V4l2DeviceList::~V4l2DeviceList() {
    *alive_ = false;
    if (watcher_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
        watcher_.join();
    }
    for (int fd : {inotify_, wake_})
        if (fd >= 0)
            ::close(fd);
}

void V4l2DeviceList::watch() {
    std::array<pollfd, 2> fds{{{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}}};
    alignas(inotify_event) std::array<char, 4096> buffer{};
    // Blocks until inotify or the eventfd is readable. The loop ends once the eventfd is readable,
    // or if poll fails.
    while (::poll(fds.data(), fds.size(), -1) >= 0 && (fds[1].revents & POLLIN) == 0) {
        bool videoNode = false;
        ssize_t length = 0;
        // The descriptor is non-blocking, so this drains every queued event and stops when read
        // returns -1.
        while ((length = ::read(inotify_, buffer.data(), buffer.size())) > 0)
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                if (event->len > 0 && std::strncmp(event->name, "video", 5) == 0)
                    videoNode = true;
                // Each record is the fixed header plus `len` name bytes, padding included.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        if (videoNode)
            postToMainQueue([this, alive = alive_] {
                if (*alive)
                    rescan();
            });
    }
}

void V4l2DeviceList::rescan() {
    auto devices = scan(folder_);
    if (devices == devices_)
        return;
    devices_ = std::move(devices);
    notifyChanged();
}

} // namespace tandrel
