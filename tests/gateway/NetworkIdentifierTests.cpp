// A network identifier splits at its last "@" into the screen key and the node's identifier.
#include "gateway/NetworkIdentifier.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tandrel {
namespace {

TEST(NetworkIdentifierTest, NodeGuidFollowsTheLastAt) {
    struct Case {
        const char* identifier;
        const char* key;
        std::optional<std::string> guid;
    };
    const Case cases[] = {
        {"A1@N7", "A1", "N7"},        {"A@1@N7", "A@1", "N7"},      {"A1", "A1", std::nullopt},
        {"A1@", "A1@", std::nullopt}, {"@N7", "@N7", std::nullopt}, {"", "", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parts = splitNetworkIdentifier(c.identifier);
        EXPECT_EQ(parts.screenKey, c.key) << c.identifier;
        EXPECT_EQ(parts.nodeGuid, c.guid) << c.identifier;
    }
}

} // namespace
} // namespace tandrel
