#pragma once

namespace tandrel {

class FrameSource;

// The owner told when a source's media stops at a boundary (its end playing forward, its start
// playing backwards).
class FrameSourceDelegate {
public:
    virtual ~FrameSourceDelegate() = default;
    virtual void frameSourceDidReachEnd(FrameSource& source) = 0;
};

} // namespace tandrel
