#pragma once
// A box the canvas can edit interactively: a playback manager's canvas or a layer source. The
// scene renderer draws its outline, guides and handles.

#include "engine/image/Rect.h"

#include <functional>
#include <memory>

namespace tandrel {

class Layer;

class LayoutEditing {
public:
    enum class EditingMode { rectangle = 0, corners = 1, none = 2 };

    virtual ~LayoutEditing() = default;
    // Layer sources answer true, canvases false.
    virtual bool isLayer() const = 0;
    virtual EditingMode editingMode() const = 0;
    // Chooses the overlay colours.
    virtual bool isPrimary() const = 0;
    // The edited rectangle, in drawable pixels.
    virtual Rect layoutRect() const = 0;
    // The same as the model holds it, not rounded to whole pixels: a drag starts from it, so that
    // putting a box back where it was restores its value exactly.
    virtual Rect exactLayoutRect() const { return layoutRect(); }
    virtual void setLayoutRect(const Rect& rect) = 0;
    void modifyLayoutRect(const std::function<void(Rect&)>& change) {
        Rect rect = layoutRect();
        change(rect);
        setLayoutRect(rect);
    }
    // The layer being edited, if any.
    virtual std::shared_ptr<Layer> editedLayer() const { return nullptr; }
};

} // namespace tandrel
