#pragma once
// The media server as the show model sees it: the base address players fetch media from, and the
// scene's media store, whose container's folders the server then sends. The application installs
// the factory below with setMediaServerFactory. Main thread only.
#include "media/MediaContainerSource.h"
#include "media/server/MediaServer.h"
#include "model/MediaServerInfo.h"

#include <functional>
#include <memory>

namespace tandrel {

class ModelMediaServer final : public MediaServerInfo {
public:
    explicit ModelMediaServer(std::shared_ptr<MediaServer> server);
    ModelMediaServer(const ModelMediaServer&) = delete;
    ModelMediaServer& operator=(const ModelMediaServer&) = delete;

    const std::shared_ptr<MediaServer>& server() const { return server_; }

    std::string baseURL() const override;
    std::string reachableURL() const override;
    std::string urlFacing(const std::string& peer) const override;
    // The files of the container behind a MediaContainerSource store are served, also after the
    // store has come to stand over another container; none, or any other store, serves nothing.
    void setMediaContainer(std::shared_ptr<MediaResolver> container) override;

private:
    void serve(const MediaContainerSource* source);

    std::shared_ptr<MediaServer> server_;
    ScopedObserver storeObserver_;
};

// Answers the shared media server, started with `services` and `configuration` when there is none
// yet. When it cannot start (its port is taken), `failed` gets the error, for the networking
// preferences to show, and the answer is none, so the model's next request tries again. After the
// application starts another shared server, resetSharedMediaServer() lets the model take it up.
MediaServerFactory modelMediaServerFactory(MediaServer::Services services,
                                           MediaServer::Configuration configuration = {},
                                           std::function<void(const MediaServerError&)> failed = {});

} // namespace tandrel
