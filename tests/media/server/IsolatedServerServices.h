#pragma once
// What a media server under test reaches: settings, a transfer limit and a notification centre of
// its own, and a listener on 127.0.0.1 / ::1 on a port the system picks, named "studio.local".
#include "media/server/MediaServer.h"

#include <memory>

namespace tandrel {

struct IsolatedServerServices {
    IsolatedServerServices() { defaults.registerDefaults(mediaServerDefaults()); }

    MediaServer::Services services(MainQueue& mainQueue) {
        MediaServer::Services services;
        services.mainQueue = &mainQueue;
        services.identity = {"Scene Tandrel", "1.0", "100", true};
        services.defaults = &defaults;
        services.serializer = &serializer;
        services.center = &center;
        return services;
    }

    static MediaServer::Configuration loopback() {
        MediaServer::Configuration configuration;
        configuration.port = 0;
        configuration.ipv4Address = "127.0.0.1";
        configuration.ipv6Address = "::1";
        configuration.hostName = "studio.local";
        return configuration;
    }

    NotificationCenter center;
    UserDefaults defaults{std::make_unique<InMemoryUserDefaultsStorage>(), center};
    DownloadSerializer serializer{defaults};
};

} // namespace tandrel
