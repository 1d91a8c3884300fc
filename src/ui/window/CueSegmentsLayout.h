#pragma once
// Which cues the toolbar's cue control shows in the width it gets: every cue when all fit, else as
// many as fit beside the overflow chevron (at least one), and which segment shows the chosen cue
// (the chevron when that cue is hidden behind it).
#include <cstddef>
#include <vector>

namespace tandrel {

struct CueSegmentsLayout {
    static constexpr double overflowWidth = 18;

    std::size_t shownCues = 0;
    bool hasOverflow = false;
    // -1: none.
    int selectedSegment = -1;

    // `widths`: each cue's segment, in cue order; `selected`: the chosen cue's index, -1 for none.
    static CueSegmentsLayout fit(const std::vector<double>& widths, double available, int selected);
    friend bool operator==(const CueSegmentsLayout&, const CueSegmentsLayout&) = default;
};

} // namespace tandrel
