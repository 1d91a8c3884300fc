// Property lists can carry NaN and infinities, which JSON text cannot: a record read from a file
// or a peer takes the field's neutral value for them wherever a real number would reach the
// renderer, the media clock or the sequencing of states, and logs it, so the show still opens.
#include "model/foundation/SystemLog.h"
#include "model/foundation/coding/Coding.h"
#include "model/records/GNodeInfo.h"
#include "model/records/GScreenState.h"
#include "model/records/GSubInfo.h"
#include "model/records/PlayerData.h"
#include "model/records/SliceGrid.h"
#include "support/NonFiniteNumbers.h"

#include <gtest/gtest.h>

#include <functional>

namespace tandrel {
namespace {

using testing::inf;
using testing::nan;

// The identity curve as a tree, whose entries the gamma cases below overwrite by index.
Json identityGammaTree() {
    return toTree(GammaCurve::identity());
}

// Goes through a binary property list because JSON text cannot carry NaN or infinity.
template <class T> T read(const Json& tree) {
    return decodePlist<T>(plistBytes(tree, PlistFormat::binary));
}

TEST(NonFiniteNumbers, BecomeTheFieldsNeutralValueAndAreLogged) {
    Json nanGamma = identityGammaTree();
    nanGamma[5] = nan; // red's middle
    Json infGamma = identityGammaTree();
    infGamma[3] = inf; // master's white
    // Each case returns true when the non-finite value became its field's neutral value: absent
    // for optional numbers, 0 for a margin or gap, 1 for a gamma entry or grid row count.
    struct Case {
        const char* name;
        std::function<bool()> mended;
    } cases[] = {
        {"seek",
         [] {
             return !read<GScreenState>({{"seek", nan}}).seek;
         }},
        {"seqclock",
         [] {
             return !read<GScreenState>({{"seqclock", inf}}).seqclock;
         }},
        {"temp",
         [] {
             return !read<GScreenState>({{"temp", -inf}}).temp;
         }},
        {"layer seek",
         [] {
             return !read<GScreenState>({{"layers", {{"A", {{"seek", nan}}}}}}).layers->at("A").seek;
         }},
        {"margins",
         [] {
             // An infinite margin reads as 0, so the record equals one given the margins 0.1 and
             // 0.
             return read<GScreenState>({{"margins", {0.1, inf}}}).margins ==
                    read<GScreenState>({{"margins", {0.1, 0}}}).margins;
         }},
        {"gamma NaN",
         [&] {
             return read<GScreenState>({{"gamma", nanGamma}}).gamma->red.middle == 1;
         }},
        {"gamma infinity",
         [&] {
             return read<GScreenState>({{"gamma", infGamma}}).gamma->master.white == 1;
         }},
        {"grid",
         [] {
             // The NaN rows count becomes 1 and the infinite hGap 0, while the finite cols and
             // vGap are kept, giving {1, 2, 0, 0}.
             return read<GScreenState>({{"grid", {{"rows", nan}, {"cols", 2}, {"hGap", inf}, {"vGap", 0}}}})
                        .grid == SliceGrid{1, 2, 0, 0};
         }},
        {"refresh rate",
         [] {
             return !read<GScreenInfo>({{"local", true}, {"refreshRate", nan}}).refreshRate;
         }},
        {"node's screen",
         [] {
             // The mending also reaches a screen nested in a node's screens map.
             return !read<GNodeInfo>({{"name", "S"},
                                      {"guid", "N"},
                                      {"screens", {{"A", {{"local", true}, {"seek", inf}}}}}})
                         .screens.at("A")
                         .seek;
         }},
        {"media time",
         [] {
             return !read<GSubInfo>({{"mediaTime", inf}}).mediaTime;
         }},
        {"saturation",
         [] {
             return !read<PlayerData>({{"gamma", identityGammaTree()}, {"saturation", nan}}).saturation;
         }},
        {"saved gamma",
         [&] {
             return read<PlayerData>(
                        {{"gamma", identityGammaTree()}, {"saves", {{{"name", "x"}, {"gamma", nanGamma}}}}})
                        .saves->at(0)
                        .gamma.red.middle == 1;
         }},
        {"gamma values",
         [] {
             return read<GammaValues>({{"black", 0}, {"middle", inf}, {"white", 1}}).middle == 1;
         }},
    };
    // The sink is restored before the assertions, so an ASSERT that ends the test early cannot
    // leave the collecting sink installed; each case must log, first line containing "is not
    // finite".
    for (const auto& [name, mended] : cases) {
        std::vector<std::string> log;
        auto previous = setLogSink([&](std::string_view line) { log.emplace_back(line); });
        bool ok = false;
        EXPECT_NO_THROW(ok = mended()) << name;
        setLogSink(previous);
        EXPECT_TRUE(ok) << name;
        ASSERT_FALSE(log.empty()) << name;
        EXPECT_NE(log[0].find("is not finite"), std::string::npos) << log[0];
    }
}

// Only non-finite values are mended: the finite 1e300 is out of range for the whole-number
// videoDelay and still throws.
TEST(NonFiniteNumbers, AWholeNumberOutOfRangeStillFailsTheRecord) {
    EXPECT_THROW(read<PlayerData>({{"gamma", identityGammaTree()}, {"videoDelay", 1e300}}), CodingError);
}

// Finite values pass unchanged, including a large seqclock and a negative zero temp.
TEST(NonFiniteNumbers, FiniteValuesPass) {
    auto bytes = plistBytes({{"seek", 1.5}, {"seqclock", 1e12}, {"temp", -0.0}}, PlistFormat::binary);
    auto state = decodePlist<GScreenState>(bytes);
    EXPECT_EQ(state.seek, 1.5);
    EXPECT_EQ(state.seqclock, 1e12);
}

} // namespace
} // namespace tandrel
