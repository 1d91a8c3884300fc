/*
 * Builds each placeholder frame once, as a function-local static, so every call returns a
 * reference to the same object.
 */
#include "engine/Frame.h"

#include "model/records/LayerEnumerations.h"

namespace tandrel {

const Frame& Frame::empty() {
    static const Frame frame{std::nullopt, false, true, LayerBlending::normal};
    return frame;
}

const Frame& Frame::black() {
    static const Frame frame{ImageRecipe::constantColor(Color::black()), false, true, LayerBlending::normal};
    return frame;
}

} // namespace tandrel
