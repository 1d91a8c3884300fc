// Reading another format version asks first: the texts and buttons depend on the direction and on
// whether the document has a file, and each answer decides whether and how the read goes on.

#include "ScriptedFormatInteraction.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

std::vector<std::string> titles(const FormatQuestion& question) {
    std::vector<std::string> out;
    for (const auto& button : question.buttons) out.push_back(button.title);
    return out;
}

FormatReadContext context(std::int64_t version, bool hasFileURL) {
    return {version, "/shows/Gala.tandrelscene", DocumentType::scenePackage, "Gala", hasFileURL};
}

TEST(FormatConfirmation, currentVersionIsNeverAsked) {
    for (bool hasFileURL : {true, false}) {
        ScriptedFormatInteraction interaction;
        EXPECT_EQ(confirmFormatChange(context(4, hasFileURL), interaction), FormatDecision(format::Open{}));
        EXPECT_TRUE(interaction.questions.empty());
    }
}

TEST(FormatConfirmation, olderDocumentWithFileOffersAnUpgradedCopy) {
    ScriptedFormatInteraction interaction;
    interaction.response = AlertResponse::secondButton;
    EXPECT_EQ(confirmFormatChange(context(3, true), interaction), FormatDecision(format::Cancel{}));
    ASSERT_EQ(interaction.questions.size(), 1u);
    const FormatQuestion& question = interaction.questions[0];
    EXPECT_EQ(question.message, "Upgrade “Gala” to the latest document format?");
    EXPECT_EQ(question.informativeText,
              "This document is from an older version of Scene Tandrel and must be upgraded to a newer format to be "
              "used with this version. This may render the document unusable in previous versions.");
    EXPECT_EQ(titles(question), (std::vector<std::string>{"Upgrade a Copy", "Cancel"}));
    EXPECT_TRUE(interaction.panels.empty());
}

TEST(FormatConfirmation, newerUnsavedDocumentOffersDowngradeDiscardAndQuit) {
    ScriptedFormatInteraction interaction;
    interaction.response = AlertResponse::thirdButton;
    EXPECT_EQ(confirmFormatChange(context(7, false), interaction), FormatDecision(format::Quit{}));
    const FormatQuestion& question = interaction.questions.at(0);
    EXPECT_EQ(question.message, "Downgrade “Gala” to current document format?");
    EXPECT_EQ(titles(question), (std::vector<std::string>{"Downgrade", "Discard Unsaved Document", "Quit"}));
    EXPECT_EQ(question.buttons[1].keyEquivalent, (KeyEquivalent{"\b", true}));
    EXPECT_TRUE(question.buttons[1].destructive);
    EXPECT_EQ(question.buttons[2].keyEquivalent, (KeyEquivalent{"q", true}));

    interaction.response = AlertResponse::secondButton;
    EXPECT_EQ(confirmFormatChange(context(7, false), interaction), FormatDecision(format::Cancel{}));
    interaction.response = AlertResponse::firstButton;
    EXPECT_EQ(confirmFormatChange(context(7, false), interaction), FormatDecision(format::OpenUntitled{"Gala"}));
    EXPECT_TRUE(interaction.panels.empty());
}

TEST(FormatConfirmation, convertedCopyGoesWhereTheSavePanelSays) {
    struct Case {
        CopyLocationAnswer answer;
        FormatDecision decision;
    };
    const Case cases[] = {
        {{false, std::nullopt}, format::Cancel{}},
        {{false, "/elsewhere/Gala 2.tandrelscene"}, format::Cancel{}},
        {{true, std::nullopt}, format::Open{}},
        {{true, "/shows/Gala.tandrelscene"}, format::Open{}},
        {{true, "/elsewhere/Gala 2.tandrelscene"}, format::OpenAndSaveCopy{"/elsewhere/Gala 2.tandrelscene"}},
    };
    for (const auto& test : cases) {
        ScriptedFormatInteraction interaction;
        interaction.copyLocation = test.answer;
        EXPECT_EQ(confirmFormatChange(context(2, true), interaction), test.decision);
        ASSERT_EQ(interaction.panels.size(), 1u);
        EXPECT_EQ(interaction.panels[0].directory, "/shows");
        EXPECT_EQ(interaction.panels[0].name, "Gala");
        EXPECT_EQ(interaction.panels[0].fileType, scenePackageTypeName);
        EXPECT_EQ(interaction.panels[0].title, "Upgraded “Gala”");
    }
}

} // namespace
} // namespace tandrel
