/*
 * Keeps the finder's latest source names and reports whether a poll changed them; with no finder
 * the list reads as empty.
 */
#include "engine/capture/NdiFinder.h"

namespace tandrel {

bool NdiFinder::updateSources() {
    std::vector<std::string> names = finder_ ? finder_->currentSources() : std::vector<std::string>{};
    if (names == sourceNames_)
        return false;
    sourceNames_ = std::move(names);
    return true;
}

std::string ndiVersion() {
    return ndi::backend().version();
}

} // namespace tandrel
