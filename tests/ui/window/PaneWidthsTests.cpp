// The document window's pane widths: held within their limits, a shortfall taken from the panes in
// their giving-way order (the preview first, each down to its least width), a surplus given in the
// reverse order (the lists up to their greatest widths, the preview the rest), and the least widths kept when
// even they do not fit.
#include "ui/window/PaneWidths.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

TEST(PaneWidths, ShortRoomIsTakenInTheGivingOrderAndSpareRoomInTheReverseOrder) {
    // Player list, layer list, preview, slide list, inspector.
    const std::vector<PaneLimits> limits{{201, 340}, {130, 250}, {200, 100000}, {130, 250}, {300, 300}};
    const std::vector<std::size_t> order{2, 3, 1, 0};
    struct Case {
        const char* what;
        std::vector<int> widths;
        int total;
        std::vector<int> fitted;
    };
    const Case cases[] = {
        {"fits already", {220, 180, 520, 180, 300}, 1400, {220, 180, 520, 180, 300}},
        {"the preview gives way first", {220, 180, 520, 180, 300}, 1200, {220, 180, 320, 180, 300}},
        {"then the slide list and the layer list",
         {220, 180, 520, 180, 300},
         1000,
         {220, 150, 200, 130, 300}},
        {"kept from a larger screen", {340, 250, 1100, 250, 300}, 1400, {340, 250, 260, 250, 300}},
        {"spare room widens the lists, then the preview",
         {220, 180, 520, 180, 300},
         1900,
         {340, 250, 760, 250, 300}},
        {"widths beyond their limits are held first",
         {500, 10, 520, 180, 100},
         1400,
         {340, 130, 450, 180, 300}},
        {"not even the least widths fit", {220, 180, 520, 180, 300}, 700, {201, 130, 200, 130, 300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fittedPaneWidths(c.widths, limits, c.total, order), c.fitted) << c.what;
}

} // namespace
} // namespace tandrel
