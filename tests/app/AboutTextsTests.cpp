// The about window's texts: the NDI version reduced to "NDI" and its dotted pieces, the website's
// pages, and the acknowledgements in their order.
#include "app/AboutTexts.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

TEST(AboutTexts, NDIVersionText) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "NDI Unavailable"},
        {"NDI SDK LINUX 16:05:13 Jan 13 2024 5.6.1", "NDI 5.6.1"},
        {"NDI 5.6.1 build 2.0.3", "NDI 5.6.1 2.0.3"},
        {"Vendor runtime\nnightly", "Vendor runtime\nnightly"},
        {"", ""},
    };
    for (const auto& [version, text] : cases)
        EXPECT_EQ(ndiVersionText(version), text) << version.value_or("none");
}

TEST(AboutTexts, WebsitePagesAndAcknowledgements) {
    EXPECT_EQ(websitePage({"help"}), websiteURL() + "help");
    EXPECT_EQ(websitePage({"help", "no-players"}), websiteURL() + "help/no-players");
    EXPECT_EQ(websiteDomain(), "tandrel.example");

    std::string text =
        acknowledgementsText("Scene Tandrel", {{"A", "Ann", "Licence A."}, {"B", "", "Licence B."}});
    EXPECT_EQ(text, "Scene Tandrel is possible with the help of the following third party libraries:\n\n"
                    "→ A by Ann\n→ B\n\n\n"
                    "→ A License\nLicence A.\n\n\n"
                    "→ B License\nLicence B.\n");
}

} // namespace
} // namespace tandrel
