#pragma once
// A media store of the show model whose files a media container holds, so that the media server
// can send them: the container behind it now. A store that comes to stand over another container
// posts the notification below, and the server takes up the new container's folders.
#include "media/MediaContainer.h"

#include <memory>
#include <string_view>

namespace tandrel {

class MediaContainerSource {
public:
    // Posted, with the store as object, on the main thread.
    static constexpr std::string_view containerDidChangeNotification =
        "mediaContainerSourceContainerDidChange";

    virtual ~MediaContainerSource() = default;
    virtual const std::shared_ptr<MediaContainer>& container() const = 0;
};

} // namespace tandrel
