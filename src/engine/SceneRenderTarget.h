#pragma once
// What the scene renderer needs of the view it draws into: a window's GL view in the
// application, a framebuffer in tests and off-screen uses.

#include "engine/image/ImageExecutor.h"

#include <optional>

namespace tandrel {

class SceneRenderTarget {
public:
    virtual ~SceneRenderTarget() = default;
    // The surface of this draw; nothing skips the draw (the next marked draw tries again).
    virtual std::optional<RenderDestination> currentDrawable() = 0;
    // Device pixels per point; 1 without a window.
    virtual double backingScaleFactor() const = 0;
    virtual bool isDarkAppearance() const = 0;
    // Asks for a draw at the next opportunity.
    virtual void setNeedsDisplay() = 0;
    // Kept and passed on; this platform draws standard range.
    virtual void setWantsExtendedDynamicRange(bool wants) = 0;
    // Shows what was rendered into the drawable.
    virtual void present() = 0;
};

} // namespace tandrel
