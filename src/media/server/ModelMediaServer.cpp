/*
 * Presents the shared media server to the show model through MediaServerInfo. URL queries are
 * forwarded unchanged. A media store is served only when it is a MediaContainerSource, and its
 * containerDidChange notification re-serves its current container. The factory reuses the shared
 * server or starts one.
 */
#include "media/server/ModelMediaServer.h"

#include "model/foundation/Precondition.h"
#include "model/foundation/Topic.h"

namespace tandrel {

ModelMediaServer::ModelMediaServer(std::shared_ptr<MediaServer> server) : server_(std::move(server)) {
    // Every method dereferences server_ without a check.
    TANDREL_PRECONDITION(server_, "the model's media server needs a server");
}

std::string ModelMediaServer::baseURL() const {
    return server_->baseURL();
}

std::string ModelMediaServer::reachableURL() const {
    return server_->reachableURL();
}

std::string ModelMediaServer::urlFacing(const std::string& peer) const {
    return server_->urlFacing(peer);
}

void ModelMediaServer::setMediaContainer(std::shared_ptr<MediaResolver> container) {
    // Dropping the old observer first keeps a previous store's notifications from re-serving it.
    storeObserver_ = {};
    // A null container casts to null, so the final serve clears the served media.
    auto* source = dynamic_cast<const MediaContainerSource*>(container.get());
    if (container && !source)
        logTopic(Topic::mediaContainer, "The media server serves only a media container's files.");
    if (source) {
        storeObserver_ = ScopedObserver(
            std::string(MediaContainerSource::containerDidChangeNotification), source,
            [this, source, store = std::weak_ptr<MediaResolver>(container)](const Notification&) {
                // Checks the store is still alive before using the raw source pointer.
                if (store.lock())
                    serve(source);
            });
    }
    // Serves the current container now, not only on the next change.
    serve(source);
}

void ModelMediaServer::serve(const MediaContainerSource* source) {
    server_->setMediaContainer(source ? source->container() : nullptr);
}

MediaServerFactory modelMediaServerFactory(MediaServer::Services services,
                                           MediaServer::Configuration configuration,
                                           std::function<void(const MediaServerError&)> failed) {
    return [services = std::move(services), configuration = std::move(configuration),
            failed = std::move(failed)]() -> std::shared_ptr<MediaServerInfo> {
        // An existing shared server is reused, so its port is not reopened.
        auto server = MediaServer::shared();
        if (!server) {
            try {
                server = MediaServer::startShared(services, configuration);
            } catch (const MediaServerError& error) {
                if (failed)
                    failed(error);
                // startShared leaves no shared server after a failure, so the next call tries
                // again.
                return nullptr;
            }
        }
        return std::make_shared<ModelMediaServer>(std::move(server));
    };
}

} // namespace tandrel
