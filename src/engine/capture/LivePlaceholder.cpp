/*
 * Builds the grey frame on the first call and hands every caller a reference to that same frame.
 */
#include "engine/capture/LivePlaceholder.h"

namespace tandrel {

const Frame& livePlaceholder() {
    static const Frame grey = [] {
        Frame frame;
        frame.image = ImageRecipe::constantColor({0.5, 0.5, 0.5, 1});
        return frame;
    }();
    return grey;
}

} // namespace tandrel
