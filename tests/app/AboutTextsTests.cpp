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

// The MIT, BSD and zlib licences ask for their notice with the program: each such library's section
// holds its copyright line and the licence's own conditions, not only the licence's name.
TEST(AboutTexts, TheAcknowledgementsCarryTheNoticesTheirLicencesRequire) {
    struct Case {
        std::string library;
        std::string copyright;
        std::string condition;
    };
    const Case cases[] = {
        {"JSON for Modern C++", "Copyright (c) 2013-2022 Niels Lohmann",
         "The above copyright notice and this permission notice shall be included in all copies or"},
        {"ordered-map", "Copyright (c) 2017 Thibaut Goetghebuer-Planchon",
         "The above copyright notice and this permission notice shall be included in all copies or"},
        {"LZ4", "Copyright (c) 2011-2020, Yann Collet",
         "* Redistributions in binary form must reproduce the above copyright notice, this list of"},
        {"zlib", "Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler",
         "3. This notice may not be removed or altered from any source distribution."},
    };
    const std::string text = acknowledgementsText("Scene Tandrel", acknowledgements());
    for (const auto& [library, copyright, condition] : cases) {
        SCOPED_TRACE(library);
        const auto section = text.find("→ " + library + " License\n");
        ASSERT_NE(section, std::string::npos);
        const auto next = text.find("→ ", section + 1);
        const std::string notice = text.substr(section, next == std::string::npos ? next : next - section);
        EXPECT_NE(notice.find(copyright), std::string::npos) << notice;
        EXPECT_NE(notice.find(condition), std::string::npos) << notice;
    }
}

} // namespace
} // namespace tandrel
