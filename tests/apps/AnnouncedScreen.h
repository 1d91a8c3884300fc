#pragma once
// What a linked player last announced of one of its screens, for the programs' end-to-end tests:
// the observer subscribes (without playback environment, so the controller's stays) each time it
// asks, and keeps the newest announcement that names the screen.
#include "GatewayEndpointFixture.h"
#include "gateway/wire/GTandrelCoder.h"
#include "model/records/GSubInfo.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tandrel::test {

// `each`, where given, sees every announcement of the screen drained, the newest last.
inline std::optional<GScreenInfo> announcedScreen(const testing::PeerSocket& observer,
                                                  std::uint16_t playerPort, const std::string& screen = "Mac",
                                                  const std::function<void(const GScreenInfo&)>& each = {}) {
    observer.send("sub", toTree(GSubInfo{}), Recipient("127.0.0.1", playerPort));
    std::optional<GScreenInfo> last;
    for (const auto& message : observer.drain())
        if (const auto* ann = std::get_if<GTandrelMessage::Ann>(&message.payload);
            ann && ann->node.screens.contains(screen)) {
            last = ann->node.screens.at(screen);
            if (each)
                each(*last);
        }
    return last;
}

// Whether the screen's newest announcement names `slide` (from 0); `last` keeps the slide it last
// named (-1 for none), for the message of a wait that fails.
inline bool announcesSlide(const testing::PeerSocket& observer, std::uint16_t playerPort, int slide,
                           int& last) {
    if (const auto announced = announcedScreen(observer, playerPort))
        last = int(announced->slideNumber.value_or(-1));
    return last == slide;
}

} // namespace tandrel::test
