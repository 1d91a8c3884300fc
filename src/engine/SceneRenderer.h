#pragma once
// Keeps the last frame handed to a scene view and draws it on demand over a checkerboard (in the
// editor, where transparency must show) or black (on a player's screen), with the canvas editing
// aids (layout boxes, guide lines, dashed outlines, handles) on top. Draws only
// when something changed: a new picture, a change of editing information, or the first blank;
// while a highlighted layer's dashes march, at every frame. Main thread only.

#include "engine/Frame.h"
#include "engine/LayoutEditing.h"
#include "engine/SceneRenderTarget.h"

#include <functional>
#include <memory>
#include <vector>

namespace tandrel {

class SceneRenderer {
public:
    struct EditingInfo {
        bool showCanvasFrame = false;     // kept for the canvas; the drawing does not use it
        bool selectedCanvasFrame = false; // kept for the canvas; the drawing does not use it
        // Boxes are drawn even when nothing is selected.
        bool showLayerFrames = false;
        // In drawing order; selections compare by identity.
        std::vector<std::shared_ptr<LayoutEditing>> layers;
        std::vector<std::shared_ptr<LayoutEditing>> selectedLayers;
        std::shared_ptr<LayoutEditing> highlightedLayer;
    };

    // What shows where the picture is transparent or absent.
    enum class Backdrop { checkerboard, black };

    // The view owns its renderer: `view` outlives it. The executor draws into the view's drawable.
    SceneRenderer(SceneRenderTarget& view, ImageExecutor& executor,
                  Backdrop backdrop = Backdrop::checkerboard);

    const std::optional<Frame>& frame() const { return frame_; }
    // Set once per display refresh with the root's current frame.
    void setFrame(std::optional<Frame> frame);
    const EditingInfo& editingInfo() const { return editingInfo_; }
    void setEditingInfo(EditingInfo info);

    // Renders when a draw is due.
    void draw();
    bool needsRedraw() const { return needsRedraw_; }
    // A draw is due though neither the frame nor the editing aids changed (the drawable was resized
    // or what was on screen may be gone).
    void markForDraw();
    // The last draw showed no frame.
    bool cleared() const { return cleared_; }

    // The frame's picture with the editing aids for a drawable of w × h pixels at scale s, or
    // nothing without a picture.
    std::optional<ImageRecipe> sceneImage(double width, double height, double scale) const;
    // Seconds on a wall clock; moves the dashes of layer boxes. Replaceable for tests.
    std::function<double()> clock;

private:
    // The dashes of a highlighted, unselected layer box move with the clock.
    bool dashesMarch() const;

    // The checkerboard or black for a drawable of w × h pixels at scale s.
    ImageRecipe backdropImage(double width, double height, double scale) const;

    SceneRenderTarget& view_;
    ImageExecutor& executor_;
    const Backdrop backdrop_;
    EditingInfo editingInfo_;
    std::optional<Frame> frame_;
    bool needsRedraw_ = true;
    bool cleared_ = false;
};

} // namespace tandrel
