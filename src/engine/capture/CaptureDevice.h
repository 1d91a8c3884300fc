#pragma once
// A video capture device as the capture input sees it, and the list of devices present, which
// changes as devices come and go.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tandrel {

enum class CapturePosition { unspecified, front, back };

struct CaptureDevice {
    // Stable across restarts and ports where possible: the /dev/v4l/by-id name, else the bus.
    std::string uniqueID;
    std::string name;
    // How FFmpeg opens it: an input format ("v4l2", or "lavfi" for a test source) and a URL.
    std::string inputFormat = "v4l2";
    std::string url;
    CapturePosition position = CapturePosition::unspecified;
    // A camera built into the machine (it faces the user).
    bool builtIn = false;

    friend bool operator==(const CaptureDevice&, const CaptureDevice&) = default;
};

class CaptureDeviceList {
public:
    virtual ~CaptureDeviceList() = default;
    // In discovery order. Main thread only.
    virtual std::vector<CaptureDevice> devices() const = 0;
    // Calls `changed` on the main thread after the list changed, while the token lives.
    [[nodiscard]] std::shared_ptr<void> observe(std::function<void()> changed);

protected:
    // Main thread.
    void notifyChanged();

private:
    std::vector<std::weak_ptr<std::function<void()>>> observers_;
};

// The list in use: the installed one (the program installs the machine's video devices), else an
// empty one.
CaptureDeviceList& captureDevices();
// Installs `list` (not owned; it must outlive its installation); nullptr restores the empty one.
void setCaptureDevices(CaptureDeviceList* list);

} // namespace tandrel
