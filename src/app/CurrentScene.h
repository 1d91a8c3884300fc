#pragma once
// The application's current scene: the one open document's scene that the controller drives on the
// network. The shared player directory and the application media server follow it: each change
// stops the directory, points it at the new scene (or none), starts it again, moves the media
// server to the new scene and posts "globalSceneDidChange" (no object). Setting the scene that is
// already current, or none while none is, changes nothing. Main thread only.
#include "model/foundation/NotificationCenter.h"

#include <memory>
#include <string_view>

namespace tandrel {

class PlayerDirectory;
class Scene;

// What the current scene needs of the player directory.
class SceneDirectory {
public:
    virtual ~SceneDirectory() = default;
    // Rescans and the gateway client end; the directory lets go of the scene it served.
    virtual void stop() = 0;
    virtual void setScene(const std::shared_ptr<Scene>& scene) = 0;
    // Scans for players, also without a scene.
    virtual void start() = 0;
    // The directory the scene links its players through.
    virtual std::shared_ptr<PlayerDirectory> directory() = 0;
};

// What the current scene needs of the application media server.
class SceneMediaServer {
public:
    virtual ~SceneMediaServer() = default;
    // Serves the scene's media (none: nothing) from the one server on its port; when no server
    // can run, the previous state stays and the server reports why.
    virtual void serve(const std::shared_ptr<Scene>& scene) = 0;
};

class CurrentScene {
public:
    static constexpr std::string_view didChangeNotification = "globalSceneDidChange";

    CurrentScene(SceneDirectory& directory, SceneMediaServer& mediaServer,
                 NotificationCenter& center = NotificationCenter::defaultCenter());
    CurrentScene(const CurrentScene&) = delete;
    CurrentScene& operator=(const CurrentScene&) = delete;
    ~CurrentScene();

    const std::shared_ptr<Scene>& scene() const { return scene_; }
    // Where the current scene's players are found.
    SceneDirectory& directory() const { return directory_; }
    void setScene(std::shared_ptr<Scene> scene);

    // The application's, while one is installed (none in most tests).
    static CurrentScene* shared();
    static void setShared(CurrentScene* current);

private:
    SceneDirectory& directory_;
    SceneMediaServer& mediaServer_;
    NotificationCenter& center_;
    std::shared_ptr<Scene> scene_;
};

} // namespace tandrel
