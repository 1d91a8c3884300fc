#pragma once
// The base of every frame producer. Once per display refresh the owner of a tree pulls its root
// with aquireFrame(hostTime), hands the root's currentFrame to its renderer and then calls
// advance(hostTime). Inner nodes pull their children through aquireFrame (never aquireNextFrame
// directly) so that every node's currentFrame stays current. Main thread only; sources are
// shared by identity (std::shared_ptr).
//
// Contract for subclasses: aquireNextFrame returns a frame only when something new is to be shown
// and never waits for media; sources that know their time, duration or readiness say so; media
// with boundaries report reaching one to the delegate; sources that can stall keep stallingDelay
// current; sources that can preroll do so when asked.

#include "engine/Frame.h"
#include "engine/FrameSourceDelegate.h"

#include <functional>
#include <memory>
#include <optional>

namespace tandrel {

class FrameSource {
public:
    virtual ~FrameSource() = default;

    // Pulls the next frame for `hostTime` (seconds); a frame that comes back becomes
    // currentFrame. Tells whether a new frame came.
    bool aquireFrame(double hostTime);

    virtual void seek(double seconds);
    // Steps by whole video frames (negative steps back); the completion gets the time reached.
    // Sources that cannot step never call it.
    virtual void step(long count, std::function<void(double seconds)> completion);
    virtual std::optional<double> currentTime() const { return std::nullopt; }
    virtual std::optional<double> duration() const { return std::nullopt; }
    virtual bool isReady() const { return false; }
    virtual float volume() const { return volume_; }
    virtual void setVolume(float volume) { volume_ = volume; }
    // 0 stopped, 1 forward at normal speed, negative backwards.
    virtual float rate() const { return rate_; }
    virtual void setRate(float rate) { rate_ = rate; }
    virtual void setWantsPrerolling(bool wants) { wantsPrerolling_ = wants; }
    virtual void advance(double hostTime);

    const std::optional<Frame>& currentFrame() const { return currentFrame_; }
    std::weak_ptr<FrameSourceDelegate> delegate;
    // The output calls this source stalled once it has waited this long for a fresh frame; none: it
    // never does.
    std::optional<double> stallingDelay;
    bool wantsPrerolling() const { return wantsPrerolling_; }
    bool isPrerolled = false;
    bool prerollFailed = false;

protected:
    // Something new to show for `hostTime`, or nothing.
    virtual std::optional<Frame> aquireNextFrame(double hostTime) = 0;
    // Nothing is shown until the next new frame.
    void clearCurrentFrame() { currentFrame_.reset(); }

private:
    std::optional<Frame> currentFrame_;
    float volume_ = 0;
    float rate_ = 0;
    bool wantsPrerolling_ = false;
};

} // namespace tandrel
