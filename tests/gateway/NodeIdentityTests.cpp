// What announcements say about the machine: the system version from a kernel release text, and a
// hardware identifier that always names a model.
#include "gateway/NodeIdentity.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tandrel {
namespace {

TEST(NodeIdentityTest, SystemVersionIsMajorMinorAndANonZeroPatch) {
    const std::pair<const char*, const char*> cases[] = {
        {"6.1.0-13-amd64", "6.1"},
        {"6.5.7-arch1-1", "6.5.7"},
        {"5.10", "5.10"},
        {"4.19.00", "4.19"},
        {"6", "6"},
        {"", ""},
    };
    for (const auto& [release, version] : cases)
        EXPECT_EQ(systemVersionText(release), version) << release;
}

TEST(NodeIdentityTest, MachinePartNamesTheSystemAndArchitecture) {
    NodeIdentity identity = NodeIdentity::ofThisMachine();
    EXPECT_EQ(identity.sysName, "Linux");
    EXPECT_FALSE(identity.sysVersion.empty());
    ASSERT_TRUE(identity.hwid);
    EXPECT_EQ(identity.hwid->rfind("Linux/", 0), 0u);
    // Peers show the third part as the model: a machine without a product name (a virtual one)
    // still names one.
    std::vector<std::string> parts;
    std::stringstream text(*identity.hwid);
    for (std::string part; std::getline(text, part, '/');)
        if (!part.empty())
            parts.push_back(part);
    ASSERT_EQ(parts.size(), 3u) << *identity.hwid;
    EXPECT_EQ(parts[2], identity.hwName.value_or(parts[1]));
    EXPECT_TRUE(identity.appName.empty());
    EXPECT_FALSE(currentHostName().empty());
}

} // namespace
} // namespace tandrel
