/*
 * Turns the capture devices into the short descriptors the screen report lists, one per device.
 */
#include "runtime/VideoInputs.h"

#include <QByteArray>

namespace tandrel {

std::vector<std::string> videoInputDescriptors(const std::vector<CaptureDevice>& devices) {
    std::vector<std::string> descriptors;
    descriptors.reserve(devices.size());
    for (const CaptureDevice& device : devices) {
        // Back is tested first, so a built-in back camera is "B". The listed characters stay
        // unencoded, so "usb cam/2" becomes "X/usb%20cam/2".
        if (device.position == CapturePosition::back)
            descriptors.emplace_back("B");
        else if (device.position == CapturePosition::front || device.builtIn)
            descriptors.emplace_back("F");
        else
            descriptors.push_back(
                "X/" +
                QByteArray::fromStdString(device.uniqueID).toPercentEncoding("!$&'()*+,;=:@/").toStdString());
    }
    return descriptors;
}

} // namespace tandrel
