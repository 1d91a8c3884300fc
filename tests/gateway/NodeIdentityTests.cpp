// What announcements say about the machine: the system version from a kernel release text.
#include "gateway/NodeIdentity.h"

#include <gtest/gtest.h>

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
    EXPECT_TRUE(identity.appName.empty());
    EXPECT_FALSE(currentHostName().empty());
}

} // namespace
} // namespace tandrel
