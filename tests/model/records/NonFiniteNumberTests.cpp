// Property lists can carry NaN and infinities, which JSON text cannot: a record read from a file
// or a peer refuses them wherever a real number would reach the renderer, the media clock or the
// sequencing of states.
#include "model/records/GNodeInfo.h"
#include "model/records/GScreenState.h"
#include "model/records/GSubInfo.h"
#include "model/records/PlayerData.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace tandrel {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

Json neutralGamma() {
    return toTree(GammaCurve::identity());
}

template <class T> std::function<void(std::span<const std::uint8_t>)> reader() {
    return [](std::span<const std::uint8_t> bytes) { decodePlist<T>(bytes); };
}

TEST(NonFiniteNumbers, FailTheRecord) {
    Json nanGamma = neutralGamma();
    nanGamma[5] = nan;
    struct Case {
        Json tree;
        std::function<void(std::span<const std::uint8_t>)> read;
    } cases[] = {
        {{{"seek", nan}}, reader<GScreenState>()},
        {{{"seqclock", inf}}, reader<GScreenState>()},
        {{{"temp", -inf}}, reader<GScreenState>()},
        {{{"layers", {{"A", {{"seek", nan}}}}}}, reader<GScreenState>()},
        {{{"margins", {0.1, inf}}}, reader<GScreenState>()},
        {{{"gamma", nanGamma}}, reader<GScreenState>()},
        {{{"local", true}, {"refreshRate", nan}}, reader<GScreenInfo>()},
        {{{"name", "S"}, {"guid", "N"}, {"screens", {{"A", {{"local", true}, {"seek", inf}}}}}},
         reader<GNodeInfo>()},
        {{{"mediaTime", inf}}, reader<GSubInfo>()},
        {{{"gamma", neutralGamma()}, {"saturation", nan}}, reader<PlayerData>()},
        {{{"gamma", neutralGamma()}, {"videoDelay", 1e300}}, reader<PlayerData>()},
        {{{"gamma", neutralGamma()}, {"saves", {{{"name", "x"}, {"gamma", nanGamma}}}}},
         reader<PlayerData>()},
        {{{"black", 0}, {"middle", inf}, {"white", 1}}, reader<GammaValues>()},
    };
    for (const auto& [tree, read] : cases) {
        auto bytes = plistBytes(tree, PlistFormat::binary);
        EXPECT_THROW(read(bytes), CodingError) << tree.dump();
    }
}

TEST(NonFiniteNumbers, FiniteValuesPass) {
    auto bytes = plistBytes({{"seek", 1.5}, {"seqclock", 1e12}, {"temp", -0.0}}, PlistFormat::binary);
    auto state = decodePlist<GScreenState>(bytes);
    EXPECT_EQ(state.seek, 1.5);
    EXPECT_EQ(state.seqclock, 1e12);
}

} // namespace
} // namespace tandrel
