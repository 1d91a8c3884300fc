#include "model/MediaServerInfo.h"

namespace tandrel {

namespace {

MediaServerFactory& factory() {
    static MediaServerFactory installed;
    return installed;
}

std::shared_ptr<MediaServerInfo>& server() {
    static std::shared_ptr<MediaServerInfo> shared;
    return shared;
}

} // namespace

void setMediaServerFactory(MediaServerFactory newFactory) {
    factory() = std::move(newFactory);
}

std::shared_ptr<MediaServerInfo> sharedMediaServer() {
    if (!server() && factory())
        server() = factory()();
    return server();
}

std::shared_ptr<MediaServerInfo> existingSharedMediaServer() {
    return server();
}

void resetSharedMediaServer() {
    server().reset();
}

std::string mediaBaseAddress(const MediaServerInfo& mediaServer) {
    std::string address = mediaServer.baseURL();
    if (address.empty() || address.back() != '/')
        address += '/';
    return address + "media/";
}

} // namespace tandrel
