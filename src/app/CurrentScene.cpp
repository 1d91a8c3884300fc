/*
 * Holds the application's current scene and the process-wide pointer to the installed
 * CurrentScene. setScene moves the player directory and the media server over to each new scene,
 * in a fixed order.
 */
#include "app/CurrentScene.h"

#include "model/PlayerDirectory.h"
#include "model/Scene.h"

namespace tandrel {

namespace {
// Non-owning. setShared sets it, and a destructor clears it only when it points at that same
// object, so destroying another instance leaves the installed one in place.
CurrentScene* installed = nullptr;
} // namespace

CurrentScene::CurrentScene(SceneDirectory& directory, SceneMediaServer& mediaServer,
                           NotificationCenter& center)
    : directory_(directory), mediaServer_(mediaServer), center_(center) {}

CurrentScene::~CurrentScene() {
    if (installed == this)
        installed = nullptr;
}

CurrentScene* CurrentScene::shared() {
    return installed;
}

void CurrentScene::setShared(CurrentScene* current) {
    installed = current;
}

void CurrentScene::setScene(std::shared_ptr<Scene> scene) {
    // Compares pointers only: the same scene object, or null while null, returns without stopping
    // anything or posting.
    if (scene == scene_)
        return;
    // The previous scene stays alive until the end of this call, so its directory link can be cut
    // after the directory has stopped.
    std::shared_ptr<Scene> previous = std::exchange(scene_, std::move(scene));
    Scene::setCurrent(scene_);

    // The directory stops before the old scene loses its link and starts only after the new scene
    // holds it. The media server and the notification come last, so observers see the finished
    // state.
    directory_.stop();
    if (previous && previous->playerDirectory())
        previous->setPlayerDirectory(nullptr);
    directory_.setScene(scene_);
    if (scene_)
        scene_->setPlayerDirectory(directory_.directory());
    directory_.start();
    mediaServer_.serve(scene_);
    center_.post(didChangeNotification, nullptr);
}

} // namespace tandrel
