// Layer boxes and planes: their list forms (short lists filled from the default, non-numbers and
// non-finite numbers rejected) and their conversions to and from canvas points.
#include "model/foundation/coding/Coding.h"
#include "model/records/LayerPlane.h"
#include "model/records/LayerRect.h"

#include <gtest/gtest.h>

#include <vector>

namespace tandrel {
namespace {

// hd is a 1920×1080 canvas, shared by the conversion checks below.
constexpr CanvasSize hd{1920, 1080};

TEST(LayerRect, ListFormFillsShortListsFromTheDefault) {
    // A short list takes its missing places from defaultValue(), so [0.1] keeps -0.5, 0.5 and 0.5
    // for the last three. Elements past the fourth are ignored. A non-list, a string element, a
    // lone number or a null all fail.
    EXPECT_EQ(fromTree<LayerRect>(parseJsonText("[0.1]")), (LayerRect{0.1, -0.5, 0.5, 0.5}));
    EXPECT_EQ(fromTree<LayerRect>(parseJsonText("[]")), LayerRect::defaultValue());
    EXPECT_EQ(fromTree<LayerRect>(parseJsonText("[1,2,3,4,5,6]")), (LayerRect{1, 2, 3, 4}));
    EXPECT_EQ(jsonText(toTree(LayerRect{-1, -0.25, 1, 0.75})), "[-1.0,-0.25,1.0,0.75]");
    for (const char* bad : {R"({"top":1})", R"([0.1,"x"])", "0.5", "[null]"})
        EXPECT_THROW(fromTree<LayerRect>(parseJsonText(bad)), CodingError) << bad;
}

TEST(LayerRect, NonFiniteNumbersFromPropertyListsTakeTheDefault) {
    Json tree = Json::array({0.0, std::numeric_limits<double>::quiet_NaN()});
    auto bytes = plistBytes(tree, PlistFormat::binary);
    // A NaN or infinity is only reachable through a property list. It reads as the default for its
    // place: here -0.5 for the second box value, and the default plane value for the sixth.
    EXPECT_EQ(fromTree<LayerRect>(parsePlist(bytes)), (LayerRect{0.0, -0.5, 0.5, 0.5}));
    Json infinite = Json::array({0.0, 0.0, 0.0, 0.0, 0.0, std::numeric_limits<double>::infinity()});
    auto plane = fromTree<LayerPlane>(parsePlist(plistBytes(infinite, PlistFormat::binary)));
    EXPECT_EQ(toTree(plane).at(5), toTree(LayerPlane{}).at(5));
}

TEST(LayerRect, CanvasFrame) {
    using Frame = std::array<double, 4>;
    // On hd the default box becomes a 540 square at 690, 270. On a 101 canvas the results are
    // rounded to whole points. No canvas gives a one-point frame.
    EXPECT_EQ(LayerRect::defaultValue().canvasFrame(hd), (Frame{690, 270, 540, 540}));
    EXPECT_EQ(LayerRect::defaultValue().canvasFrame(CanvasSize{101, 101}), (Frame{25, 25, 51, 51}));
    EXPECT_EQ(LayerRect::defaultValue().canvasFrame(std::nullopt), (Frame{0, 0, 1, 1}));
    // A canvas below one point counts as one point.
    EXPECT_EQ(LayerRect::defaultValue().canvasFrame(CanvasSize{0, -5}), (Frame{0, 0, 1, 1}));
    // An inverted box keeps its origin from left and bottom and takes its absolute size.
    EXPECT_EQ((LayerRect{0.5, 0.5, -0.5, -0.5}).canvasFrame(hd), (Frame{1230, -270, 540, 540}));
}

TEST(LayerRect, FromCanvasFrameIsTheInverse) {
    std::vector<double> frame{690, 270, 540, 540};
    // fromCanvasFrame inverts canvasFrame exactly, both for the default box and for the off-centre
    // box.
    EXPECT_EQ(LayerRect::fromCanvasFrame(frame, hd), LayerRect::defaultValue());
    LayerRect box{-0.75, -1.5, 0.25, 1};
    auto there = box.canvasFrame(hd);
    EXPECT_EQ(LayerRect::fromCanvasFrame(there, hd), box);
    // Missing width and height take the whole canvas.
    std::vector<double> origin{0, 0};
    // With only an origin, the frame spans the whole canvas. On hd this gives -1..1 on one axis
    // and ±16/9 on the other, the 1920:1080 ratio.
    EXPECT_EQ(LayerRect::fromCanvasFrame(origin, hd), (LayerRect{-1, -16.0 / 9, 1, 16.0 / 9}));
}

TEST(LayerPlane, ListForm) {
    // Points run top-left, top-right, bottom-left, bottom-right, as the default list 0,0 1,0 0,1
    // 1,1 shows. A short list keeps the default points after those it gives.
    auto plane = fromTree<LayerPlane>(parseJsonText("[0.2,0.1]"));
    EXPECT_EQ(plane.topLeft, (LayerPlane::Point{0.2, 0.1}));
    EXPECT_EQ(plane.topRight, (LayerPlane::Point{1, 0}));
    EXPECT_EQ(plane.bottomRight, (LayerPlane::Point{1, 1}));
    EXPECT_EQ(fromTree<LayerPlane>(parseJsonText("[]")), LayerPlane::defaultValue());
    EXPECT_EQ(jsonText(toTree(LayerPlane::defaultValue())), "[0.0,0.0,1.0,0.0,0.0,1.0,1.0,1.0]");
    EXPECT_THROW(fromTree<LayerPlane>(parseJsonText("[0.2,true]")), CodingError);
}

TEST(LayerPlane, ScaledPoints) {
    using Points = std::array<double, 8>;
    // scaledPoints scales the unit points to the canvas. A canvas of 0.5 counts as one point, so
    // the values come back unchanged.
    EXPECT_EQ(LayerPlane::defaultValue().scaledPoints(hd), (Points{0, 0, 1920, 0, 0, 1080, 1920, 1080}));
    EXPECT_EQ(LayerPlane::defaultValue().scaledPoints(CanvasSize{0.5, 0.5}),
              LayerPlane::defaultValue().values());
    std::vector<double> centre{960, 540};
    // From only 960, 540 the top-left becomes 0.5, 0.5 (half of 1920 and of 1080), and the other
    // corners keep their defaults. A skewed plane, with corners outside the unit square,
    // round-trips exactly.
    auto plane = LayerPlane::fromScaledPoints(centre, hd);
    EXPECT_EQ(plane.topLeft, (LayerPlane::Point{0.5, 0.5}));
    EXPECT_EQ(plane.bottomLeft, (LayerPlane::Point{0, 1}));
    LayerPlane skew{{0.1, -0.2}, {1.3, 0}, {0, 0.9}, {0.75, 1.25}};
    auto points = skew.scaledPoints(hd);
    EXPECT_EQ(LayerPlane::fromScaledPoints(points, hd), skew);
}

} // namespace
} // namespace tandrel
