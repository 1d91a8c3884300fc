// Reading another format version asks first: the texts and buttons depend on the direction and on
// whether the document has a file, and each answer decides whether and how the read goes on.

#include "ScriptedFormatInteraction.h"

#include <gtest/gtest.h>

#include <optional>

namespace tandrel {
namespace {

// Returns the button titles in the order the question shows them.
std::vector<std::string> titles(const FormatQuestion& question) {
    std::vector<std::string> out;
    for (const auto& button : question.buttons)
        out.push_back(button.title);
    return out;
}

// The decision of the script's answers, which come within the call.
FormatDecision confirmFormatChange(const FormatReadContext& context, ScriptedFormatInteraction& interaction) {
    // The scripted interaction answers within the call, so the callback has already run by the
    // time confirmFormatChange returns.
    std::optional<FormatDecision> decided;
    tandrel::confirmFormatChange(context, interaction, [&](FormatDecision decision) { decided = decision; });
    EXPECT_TRUE(decided) << "no decision";
    // If no decision came, the test fails and Cancel is returned so the caller's comparisons still
    // run.
    return decided.value_or(format::Cancel{});
}

FormatReadContext context(std::int64_t version, bool hasFileURL) {
    // The version, path, type and display name "Gala" feed the question's texts. hasFileURL picks
    // between the file and no-file variants.
    return {version, "/shows/Gala.tandrelscene", DocumentType::scenePackage, "Gala", hasFileURL};
}

TEST(FormatConfirmation, CurrentVersionIsNeverAsked) {
    for (bool hasFileURL : {true, false}) {
        ScriptedFormatInteraction interaction;
        // Version 4 is the current one, so the read goes straight to Open with or without a file.
        EXPECT_EQ(confirmFormatChange(context(4, hasFileURL), interaction), FormatDecision(format::Open{}));
        EXPECT_TRUE(interaction.questions.empty());
    }
}

TEST(FormatConfirmation, OlderDocumentWithFileOffersAnUpgradedCopy) {
    ScriptedFormatInteraction interaction;
    interaction.response = AlertResponse::secondButton;
    // Version 3 with a file offers two buttons. The second is Cancel, which ends the read before
    // any save panel appears.
    EXPECT_EQ(confirmFormatChange(context(3, true), interaction), FormatDecision(format::Cancel{}));
    ASSERT_EQ(interaction.questions.size(), 1u);
    const FormatQuestion& question = interaction.questions[0];
    EXPECT_EQ(question.message, "Upgrade “Gala” to the latest document format?");
    EXPECT_EQ(question.informativeText,
              "This document is from an older version of Scene Tandrel and must be upgraded to a newer "
              "format to be "
              "used with this version. This may render the document unusable in previous versions.");
    EXPECT_EQ(titles(question), (std::vector<std::string>{"Upgrade a Copy", "Cancel"}));
    EXPECT_TRUE(interaction.panels.empty());
}

TEST(FormatConfirmation, NewerUnsavedDocumentOffersDowngradeDiscardAndQuit) {
    ScriptedFormatInteraction interaction;
    interaction.response = AlertResponse::thirdButton;
    // Version 7 without a file offers three buttons. Here the third button answers Quit.
    EXPECT_EQ(confirmFormatChange(context(7, false), interaction), FormatDecision(format::Quit{}));
    const FormatQuestion& question = interaction.questions.at(0);
    EXPECT_EQ(question.message, "Downgrade “Gala” to current document format?");
    EXPECT_EQ(titles(question), (std::vector<std::string>{"Downgrade", "Discard Unsaved Document", "Quit"}));
    // The discard button carries its own key equivalent and is marked destructive.
    EXPECT_EQ(question.buttons[1].keyEquivalent, (KeyEquivalent{"\b", true}));
    EXPECT_TRUE(question.buttons[1].destructive);
    EXPECT_EQ(question.buttons[2].keyEquivalent, (KeyEquivalent{"q", true}));

    interaction.response = AlertResponse::secondButton;
    EXPECT_EQ(confirmFormatChange(context(7, false), interaction), FormatDecision(format::Cancel{}));
    interaction.response = AlertResponse::firstButton;
    // The first button opens the contents untitled and keeps the document's name.
    EXPECT_EQ(confirmFormatChange(context(7, false), interaction),
              FormatDecision(format::OpenUntitled{"Gala"}));
    EXPECT_TRUE(interaction.panels.empty());
}

TEST(FormatConfirmation, ConvertedCopyGoesWhereTheSavePanelSays) {
    // Each run uses a new interaction, so exactly one save panel is recorded. The panel opens in
    // the document's folder with its name and the package type.
    auto decide = [](bool accepted, std::optional<std::filesystem::path> location) {
        ScriptedFormatInteraction interaction;
        interaction.copyLocation = {accepted, std::move(location)};
        FormatDecision decision = confirmFormatChange(context(2, true), interaction);
        EXPECT_EQ(interaction.panels.size(), 1u);
        const CopyLocationRequest& panel = interaction.panels.at(0);
        EXPECT_EQ(panel.directory, "/shows");
        EXPECT_EQ(panel.name, "Gala");
        EXPECT_EQ(panel.fileType, scenePackageTypeName);
        EXPECT_EQ(panel.title, "Upgraded “Gala”");
        return decision;
    };
    const std::filesystem::path copy = "/elsewhere/Gala 2.tandrelscene";
    // Declining cancels whatever location the panel holds.
    EXPECT_EQ(decide(false, std::nullopt), FormatDecision(format::Cancel{}));
    EXPECT_EQ(decide(false, copy), FormatDecision(format::Cancel{}));
    // An accepted panel with no location, or one naming the document's own path, even with a
    // trailing slash, opens in place. Only a different path asks for a saved copy.
    EXPECT_EQ(decide(true, std::nullopt), FormatDecision(format::Open{}));
    EXPECT_EQ(decide(true, "/shows/Gala.tandrelscene"), FormatDecision(format::Open{}));
    EXPECT_EQ(decide(true, "/shows/Gala.tandrelscene/"), FormatDecision(format::Open{}));
    EXPECT_EQ(decide(true, copy), FormatDecision(format::OpenAndSaveCopy{copy}));
}

} // namespace
} // namespace tandrel
