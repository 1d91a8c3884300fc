/*
 * Sets up a player directory over a scene made current for the test, and gives tests helpers to
 * announce nodes from peer sockets, build node records and add players tied to a screen. The
 * constructor makes the scene current before building the directory from settings(). The
 * destructor stops the directory before clearing the current scene. announce drains the main queue
 * before and after delivery, so each announcement's effects can be checked at once.
 */
#include "DirectoryFixture.h"

namespace tandrel::testing {

DirectoryTest::DirectoryTest() {
    Scene::setCurrent(scene);
    directory = PlayerServerManager::make(settings());
}

DirectoryTest::~DirectoryTest() {
    directory->stop();
    Scene::setCurrent(nullptr);
}

PlayerServerManagerSettings DirectoryTest::settings() {
    PlayerServerManagerSettings settings;
    settings.gateway = configuration(playersPort.address().port());
    settings.services = services(true);
    settings.defaults = &defaults;
    settings.mediaServer = [server = mediaServer] { return server; };
    return settings;
}

void DirectoryTest::announce(const PeerSocket& from, const GNodeInfo& announced) {
    main.queue.drain(); // pushes handed over since the last turn
    from.send("ann", Coding<GNodeInfo>::encode(announced), directoryAddress());
    deliver(*directory->client());
    // And what the announcement set off (pushes of newly linked players).
    main.queue.drain();
}

GNodeInfo DirectoryTest::node(const std::string& name, const std::string& guid,
                              std::vector<std::string> screens) {
    GNodeInfo info{.name = name, .guid = guid};
    // Screen numbers count from 1 in the order the keys are given.
    std::int64_t number = 0;
    for (const auto& key : screens)
        info.screens.emplace(key, GScreenInfo{.number = ++number, .local = true, .name = name + " " + key});
    return info;
}

std::shared_ptr<Player> DirectoryTest::addPlayer(const std::string& name, const std::string& screenKey,
                                                 const std::string& guid) {
    PlayerData record;
    record.name = name;
    // The network identifier takes the form "key@guid", matching the keys the directory maps, such
    // as "A@P1".
    record.networkIdentifier = screenKey + "@" + guid;
    record.remoteIdentifier = screenKey;
    // New players go into the scene's first group, and the index returned by insertPlayer finds
    // the inserted player.
    auto group = scene->groups().front();
    auto index = scene->insertPlayer(record, group, false, nullptr);
    return group->players()[index];
}

} // namespace tandrel::testing
