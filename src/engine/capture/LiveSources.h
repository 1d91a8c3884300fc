#pragma once
// Makes the frame sources of live inputs (NDI streams, capture devices) for the layer source's
// live-source factory: the application installs one with
// LayerMedia::setLiveSourceFactory(LiveSources{...}). Main thread only.

#include "engine/FrameSource.h"
#include "media/MediaKey.h"

#include <memory>
#include <string>

namespace tandrel {

struct LiveSources {
    std::string productName = "Tandrel";
    // None: the machine's host name.
    std::string computerName;

    // The name NDI receivers announce: "<product>: <computer>".
    std::string ndiReceiverName() const;
    // None for keys that are not live inputs.
    std::shared_ptr<FrameSource> operator()(const MediaKey& key) const;
};

} // namespace tandrel
