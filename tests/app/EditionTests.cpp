// Edition and build facts: editions are made only from their exact identifiers, the player editions'
// product names carry the maker's name, and missing build entries read "?".
#include "app/Lorvane.h"

#include <gtest/gtest.h>

namespace tandrel::Lorvane {
namespace {

// Each row pairs an identifier with the edition it must yield and that edition's names and role.
// The last three rows show that matching is exact: lower case, a trailing space or an empty string
// give no edition.
TEST(Edition, IdentifiersNamesAndRoles) {
    struct Case {
        std::string_view identifier;
        std::optional<SKU> sku;
        std::string_view caseName;
        std::string product;
        std::string uppercased;
        int role;
    };
    const Case cases[] = {
        {"QLP-TANDREL", SKU::tandrel, "tandrel", "Scene Tandrel", "SCENE TANDREL", 2},
        {"QLP-PLAY", SKU::player, "player", "Lorvane Player", "PLAYER", 0},
        {"QLP-PLAY-BETA", SKU::playerBeta, "playerBeta", "Lorvane Player Beta", "PLAYER BETA", 0},
        {"qlp-play-beta", std::nullopt, "", "", "", 0},
        {"QLP-PLAY-BETA ", std::nullopt, "", "", "", 0},
        {"", std::nullopt, "", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        auto sku = skuFromIdentifier(c.identifier);
        ASSERT_EQ(sku, c.sku);
        // Rows that give no edition stop here, because their name fields are left empty and are
        // not compared.
        if (!sku)
            continue;
        // Round trip: the identifier made from the edition equals the one parsed, so each listed
        // edition maps back to exactly its own identifier.
        EXPECT_EQ(identifier(*sku), c.identifier);
        EXPECT_EQ(caseName(*sku), c.caseName);
        EXPECT_EQ(productName(*sku), c.product);
        EXPECT_EQ(displayNameUppercased(*sku), c.uppercased);
        EXPECT_EQ(role(*sku), c.role);
    }
}

// With no build entry the build reads "?", and versionLine joins the version and build as "Version
// 1.2 (?)".
TEST(Edition, ThisBuildsValues) {
    EXPECT_EQ(sku(), SKU::tandrel);
    EXPECT_EQ(editionRole(), 2);
    EXPECT_EQ(productName(), "Scene Tandrel");
    EXPECT_EQ(displayNameUppercased(), "SCENE TANDREL");
    EXPECT_EQ(version(), "1.2");
    EXPECT_EQ(build(), "?");
    EXPECT_EQ(versionLine(), "Version 1.2 (?)");
    EXPECT_FALSE(osVersion().empty());
}

TEST(Edition, HostFacts) {
    // Only a zero last part is dropped: 14,0,0 gives "14.0", while 12,0,10 keeps its middle zero
    // and all three parts.
    EXPECT_EQ(osVersionText(14, 0, 0), "14.0");
    EXPECT_EQ(osVersionText(13, 6, 3), "13.6.3");
    EXPECT_EQ(osVersionText(12, 0, 10), "12.0.10");

    // An absent entry stays absent, and a trailing newline or NUL is cut. An empty entry gives an
    // empty name, and an invalid byte is replaced by the expected sequence rather than dropped.
    EXPECT_EQ(modelNameFromEntry(std::nullopt), std::nullopt);
    EXPECT_EQ(modelNameFromEntry(std::string("Studio Box\n")), "Studio Box");
    EXPECT_EQ(modelNameFromEntry(std::string("Box 7\0", 6)), "Box 7");
    EXPECT_EQ(modelNameFromEntry(std::string()), "");
    EXPECT_EQ(modelNameFromEntry(std::string("A\xff\n")), "A\xEF\xBF\xBD");
}

} // namespace
} // namespace tandrel::Lorvane
