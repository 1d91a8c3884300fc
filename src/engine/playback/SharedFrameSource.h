#pragma once
// One live input (an NDI stream, a capture device) shown by several layers at once. Every user
// holds its own wrapper; the wrappers make the input acquire at most once per display refresh,
// hand each new input frame once to every user, and play the input's sound at the volume of its
// loudest living user. Main thread only.

#include "engine/FrameSource.h"
#include "media/MediaKey.h"

#include <map>
#include <memory>
#include <optional>

namespace tandrel {

class Composition;
class FrameSourceSharedWrapper;

class SharedFrameSource {
public:
    explicit SharedFrameSource(std::shared_ptr<FrameSource> base) : base_(std::move(base)) {}

    FrameSource& base() const { return *base_; }
    // Host time of the last refresh at which the input produced a new frame through any user.
    std::optional<double> lastHostTime;
    // Host time of the last refresh at which a user asked the input: it is asked once per refresh.
    std::optional<double> lastAskedHostTime;

    // A new user of the composition's shared input for `key`, opening the input through the live
    // source factory when no user holds it; none for keys that are not live inputs.
    static std::shared_ptr<FrameSourceSharedWrapper> user(const Composition& composition,
                                                          const MediaKey& key);

private:
    friend class FrameSourceSharedWrapper;
    void setUserVolume(const FrameSourceSharedWrapper* user, float volume);
    void removeUser(const FrameSourceSharedWrapper* user);
    void applyLoudest();

    std::shared_ptr<FrameSource> base_;
    std::map<const FrameSourceSharedWrapper*, float> audioUsers_;
};

class FrameSourceSharedWrapper final : public FrameSource {
public:
    explicit FrameSourceSharedWrapper(std::shared_ptr<SharedFrameSource> shared)
        : shared_(std::move(shared)) {}
    // A user that goes stops counting towards the input's volume.
    ~FrameSourceSharedWrapper() override;

    const std::shared_ptr<SharedFrameSource>& shared() const { return shared_; }
    std::optional<double> currentTime() const override { return currentTime_; }
    void setVolume(float volume) override;

protected:
    std::optional<Frame> aquireNextFrame(double hostTime) override;

private:
    std::shared_ptr<SharedFrameSource> shared_;
    std::optional<double> currentTime_;
    std::optional<double> lastHostTime_;
};

} // namespace tandrel
