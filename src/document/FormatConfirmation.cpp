/*
 * Turns a stored format version into an upgrade or downgrade question, then turns the user's
 * answers into one FormatDecision. confirmFormatChange asks through FormatInteraction and carries
 * on inside its callbacks: the alert comes first, then, for a document with a file, the copy
 * location panel. The decision is delivered from whichever callback answers last, or at once when
 * the version matches. The texts come from one of two fixed sets chosen by direction, with the
 * display name put in place of their placeholder.
 */
#include "document/FormatConfirmation.h"

#include "document/DocumentFiles.h"
#include "document/SceneCodingData.h"

namespace tandrel {

namespace {

struct DirectionTexts {
    const char* message;
    const char* informativeText;
    const char* convert;
    const char* convertCopy;
    const char* panelTitle;
};

// Each "%@" here is filled by formatted with the document's display name.
constexpr DirectionTexts upgradeTexts{
    "Upgrade “%@” to the latest document format?",
    "This document is from an older version of Scene Tandrel and must be upgraded to a newer format to be "
    "used "
    "with this version. This may render the document unusable in previous versions.",
    "Upgrade", "Upgrade a Copy", "Upgraded “%@”"};

constexpr DirectionTexts downgradeTexts{"Downgrade “%@” to current document format?",
                                        "This document is from a newer version of Scene Tandrel and must be "
                                        "downgraded to the current format to be "
                                        "used with this version. Some features might be lost.",
                                        "Downgrade", "Downgrade a Copy", "Downgraded “%@”"};

// Only a downgrade picks its own texts; upgrade and none both read the upgrade set, though none
// never gets this far through confirmFormatChange.
const DirectionTexts& texts(FormatChange change) {
    return change == FormatChange::downgrade ? downgradeTexts : upgradeTexts;
}

// The display name in place of the one "%@".
std::string formatted(std::string_view text, const std::string& displayName) {
    // Only the first "%@" is replaced, so "Upgraded “%@”" with the name "Show" becomes "Upgraded
    // “Show”"; a name that itself holds "%@" is not searched again.
    std::string out(text);
    if (auto at = out.find("%@"); at != std::string::npos)
        out.replace(at, 2, displayName);
    return out;
}

} // namespace

// Any stored version below the current one is an upgrade and any above it a downgrade, however far
// apart they are.
FormatChange formatChange(std::int64_t storedVersion) {
    if (storedVersion == currentSceneFormatVersion)
        return FormatChange::none;
    return storedVersion < currentSceneFormatVersion ? FormatChange::upgrade : FormatChange::downgrade;
}

FormatQuestion makeFormatQuestion(FormatChange change, const std::string& displayName, bool hasFileURL) {
    const DirectionTexts& direction = texts(change);
    FormatQuestion question{formatted(direction.message, displayName), direction.informativeText, {}};
    // The button order is what confirmFormatChange maps responses by: first converts, second
    // (Cancel, or Discard with Command-Delete) ends as Cancel, and the third, Quit with Command-Q,
    // exists only without a file.
    if (hasFileURL) {
        question.buttons = {{direction.convertCopy, std::nullopt, false}, {"Cancel", std::nullopt, false}};
    } else {
        question.buttons = {{direction.convert, std::nullopt, false},
                            {"Discard Unsaved Document", KeyEquivalent{"\b", true}, true},
                            {"Quit", KeyEquivalent{"q", true}, false}};
    }
    return question;
}

void confirmFormatChange(const FormatReadContext& context, FormatInteraction& interaction,
                         std::function<void(FormatDecision)> decided) {
    const FormatChange change = formatChange(context.storedVersion);
    if (change == FormatChange::none)
        return decided(format::Open{});

    // The interaction is captured by reference, so it must outlive an answer that may come later
    // from the event loop; context and the callback are copied or moved in.
    interaction.askFormatChange(
        makeFormatQuestion(change, context.displayName, context.hasFileURL),
        [context, change, &interaction, decided = std::move(decided)](AlertResponse response) {
            // The first button breaks out to the conversion below; every other response returns a
            // decision here.
            switch (response) {
            case AlertResponse::firstButton:
                break;
            case AlertResponse::secondButton:
                return decided(format::Cancel{});
            case AlertResponse::thirdButton:
                // Only the alert of a document without a file has a third button.
                if (context.hasFileURL)
                    return decided(format::Cancel{});
                return decided(format::Quit{});
            }
            // Without a file there is nowhere to put a copy, so the converted document opens
            // untitled under its old name.
            if (!context.hasFileURL)
                return decided(format::OpenUntitled{context.displayName});
            // The panel opens in the document's own folder, offers only the type being read, and
            // is titled, for example, "Upgraded “Show”".
            interaction.chooseCopyLocation(
                {context.url.parent_path(), context.displayName, std::string(typeName(context.type)),
                 formatted(texts(change).panelTitle, context.displayName)},
                [context, decided](CopyLocationAnswer answer) {
                    if (!answer.accepted)
                        return decided(format::Cancel{});
                    // The same place: the converted record is written there by the next save.
                    if (!answer.location || samePlace(*answer.location, context.url))
                        return decided(format::Open{});
                    decided(format::OpenAndSaveCopy{*answer.location});
                });
        });
}

} // namespace tandrel
