#pragma once
// What the container's decoded-media caches share: a request group of one value type, reset with
// the container's caches, forgetting failures when files arrive, and a notification on the default
// centre (object: the container) after each new value. Values hold their pixels in `image`.
#include "media/MediaContainer.h"
#include "media/decoding/MediaRequestGroup.h"
#include "model/foundation/NotificationCenter.h"

#include <string>
#include <string_view>

namespace tandrel {

template <class Value> class ContainerMediaCache : public MediaContainer::Extension {
public:
    void resetCaches() override { group_.reset(); }
    void forgetFailure(const MediaName& name) override { group_.forgetFailure(name); }
    void endWork() override { group_.endWork(); }
    const MediaRequestGroup<Value>& requests() const { return group_; }

protected:
    ContainerMediaCache(MediaContainer& container, std::string queueName, std::size_t costLimit,
                        std::string_view newValueNotification)
        : container_(container),
          group_(
              {.queueName = std::move(queueName),
               .costLimit = costLimit,
               .cost = [](const Value& value) { return static_cast<std::size_t>(value.image.sizeInBytes()); },
               .announceNewValue =
                   [&container, newValueNotification] {
                       NotificationCenter::defaultCenter().post(newValueNotification, &container);
                   }}) {}

    MediaContainer& container_;
    MediaRequestGroup<Value> group_;
};

} // namespace tandrel
