#pragma once
// What the document window and its panes use of the compositor, the preview's playback of the
// selected player item: one is made for every selection change of the document. Main thread only.
#include "ui/lists/SlideListCompositor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tandrel {

class Item;
class PlayerItem;
class SceneDocument;
class Slide;

class WindowCompositor : public SlideListCompositor {
public:
    ~WindowCompositor() override = default;

    // Neighbours in the played composition's slide list, wrapping around; none for an unlisted slide.
    virtual std::shared_ptr<Slide> slideAfter(const std::shared_ptr<Slide>& slide) const = 0;
    virtual std::shared_ptr<Slide> slideBefore(const std::shared_ptr<Slide>& slide) const = 0;
    // 1-based; none: the current slide.
    virtual void goToSlide(std::optional<std::int64_t> slideNumber, std::optional<double> seek) = 0;
};

using CompositorFactory = std::function<std::shared_ptr<WindowCompositor>(
    std::shared_ptr<PlayerItem>, const std::shared_ptr<SceneDocument>&)>;

} // namespace tandrel
