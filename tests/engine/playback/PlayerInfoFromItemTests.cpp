// Render settings from the show model's players and groups: inherited orientation, the own gamma
// curve, and the position in the group's grid.

#include "engine/playback/PlayerInfoFromItem.h"
#include "model/SceneFixture.h"

namespace tandrel::test {
namespace {

class PlayerInfoFromItemTest : public SceneFixture {};

TEST_F(PlayerInfoFromItemTest, OrientationCurveAndGridPosition) {
    auto first = addPlayer("A");
    auto second = addPlayer("B");
    auto group = mainGroup();
    // With no orientation set on the player or its group, the orientation reads 1; B, the second
    // player added, sits at grid position 1, and the group itself has no grid position.
    EXPECT_EQ(playerInfo(*second).orientation, 1u);
    EXPECT_EQ(playerInfo(*second).sliceGridPos, 1);
    EXPECT_EQ(playerInfo(*group).sliceGridPos, std::nullopt);

    // Only the group gets an orientation here, so A, which has none of its own, reads the group's
    // mirror as upMirrored.
    group->modifyData(
        [](PlayerData& r) { r.orient = OrientationOptions{OrientationOptions::horizontalMirror}; });
    EXPECT_EQ(playerInfo(*first).orientation, std::uint32_t(ImageOrientation::upMirrored));
    // Once A sets both mirrors itself, it reads down rather than the group's upMirrored, so A's
    // own setting decides the result.
    first->modifyData([](PlayerData& r) {
        r.orient =
            OrientationOptions{OrientationOptions::horizontalMirror, OrientationOptions::verticalMirror};
    });
    EXPECT_EQ(playerInfo(*first).orientation, std::uint32_t(ImageOrientation::down));

    GammaCurve own;
    own.master.white = 0.5f;
    first->modifyData([&](PlayerData& r) { r.gamma = own; });
    GammaCurve groups;
    groups.master.black = 0.2f;
    group->modifyData([&](PlayerData& r) { r.gamma = groups; });
    // Gamma is not inherited: A and the group each report their own curve, and B, with none set,
    // gets the default curve despite its group's.
    EXPECT_EQ(playerInfo(*first).curve, own);
    EXPECT_EQ(playerInfo(*group).curve, groups);
    EXPECT_EQ(playerInfo(*second).curve, GammaCurve{});
}

} // namespace
} // namespace tandrel::test
