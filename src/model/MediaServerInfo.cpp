#include "model/MediaServerInfo.h"

namespace tandrel {

namespace {

// Both never destroyed: a program that exit() ends mid-run stops its server through them after
// the destructors of statics made later than its ending have run.
MediaServerFactory& factory() {
    static MediaServerFactory& installed = *new MediaServerFactory;
    return installed;
}

std::shared_ptr<MediaServerInfo>& server() {
    static auto& shared = *new std::shared_ptr<MediaServerInfo>;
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

namespace {

std::string mediaFolderUnder(std::string address) {
    if (address.empty() || address.back() != '/')
        address += '/';
    return address + "media/";
}

} // namespace

std::string mediaBaseAddressFacing(const MediaServerInfo& mediaServer,
                                   const std::optional<std::string>& peer) {
    return mediaFolderUnder(peer ? mediaServer.urlFacing(*peer) : mediaServer.reachableURL());
}

} // namespace tandrel
