#pragma once
// Reading a package stored in another format version asks the user first: convert the document
// itself (an unsaved document being restored), convert into a copy saved under a new name (a
// document with a file), or give up. The application answers the questions with its alerts and
// save panel through FormatInteraction; this file decides what each answer does to the read.
#include "document/DocumentTypes.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tandrel {

enum class FormatChange { none, upgrade, downgrade };

// Compared for equality with the current version: older documents are upgraded, newer ones
// downgraded.
FormatChange formatChange(std::int64_t storedVersion);

struct KeyEquivalent {
    std::string key; // "q", or "\b" for the Delete key
    bool command = true;
    friend bool operator==(const KeyEquivalent&, const KeyEquivalent&) = default;
};

struct AlertButton {
    std::string title;
    std::optional<KeyEquivalent> keyEquivalent;
    bool destructive = false;
    friend bool operator==(const AlertButton&, const AlertButton&) = default;
};

// An application-modal alert; the first button is the default one.
struct FormatQuestion {
    std::string message;
    std::string informativeText;
    std::vector<AlertButton> buttons;
};

// Which button ended the alert, numbered as the platform numbers alert responses.
enum class AlertResponse { firstButton = 1000, secondButton = 1001, thirdButton = 1002 };

// The save panel for a converted copy.
struct CopyLocationRequest {
    std::filesystem::path directory; // the folder of the document being read
    std::string name;                // the display name
    std::string fileType;            // the only type offered: the one being read
    std::string title;
};

// The save panel's answer: not accepted (cancelled), or accepted with the chosen place, which may
// be missing.
struct CopyLocationAnswer {
    bool accepted = false;
    std::optional<std::filesystem::path> location;
};

// What the application implements with real dialogs (tests answer from a script). An answer may come
// within the call (a script) or later, from the window's event loop (the operator): the read goes on
// in the continuation, and nothing waits for it meanwhile.
class FormatInteraction {
public:
    virtual ~FormatInteraction() = default;
    virtual void askFormatChange(const FormatQuestion& question,
                                 std::function<void(AlertResponse)> answered) = 0;
    virtual void chooseCopyLocation(const CopyLocationRequest& request,
                                    std::function<void(CopyLocationAnswer)> answered) = 0;
};

// What the read knows when it asks.
struct FormatReadContext {
    std::int64_t storedVersion = 0;
    std::filesystem::path url;
    DocumentType type = DocumentType::scenePackage;
    std::string displayName;
    bool hasFileURL = false;
};

// The outcomes of the confirmation.
namespace format {
// Open as read; a version that differs is written as the current one by the next save.
struct Open {
    friend bool operator==(const Open&, const Open&) = default;
};
// Open as an untitled document under its previous display name, marked as holding contents that
// did not come from its own file, so that it is saved anew.
struct OpenUntitled {
    std::string displayName;
    friend bool operator==(const OpenUntitled&, const OpenUntitled&) = default;
};
// Open, then save the converted document at `location` and continue there.
struct OpenAndSaveCopy {
    std::filesystem::path location;
    friend bool operator==(const OpenAndSaveCopy&, const OpenAndSaveCopy&) = default;
};
// The read fails as cancelled by the user.
struct Cancel {
    friend bool operator==(const Cancel&, const Cancel&) = default;
};
// The read fails and the application terminates the normal way (other documents are asked to
// save), not at once.
struct Quit {
    friend bool operator==(const Quit&, const Quit&) = default;
};
} // namespace format

using FormatDecision =
    std::variant<format::Open, format::OpenUntitled, format::OpenAndSaveCopy, format::Cancel, format::Quit>;

// The alert for a change, with texts formatted with the display name.
FormatQuestion makeFormatQuestion(FormatChange change, const std::string& displayName, bool hasFileURL);

// Asks when the stored version is not the current one and turns the answers into a decision, told to
// `decided` once, when the last answer came (at once when nothing is asked).
void confirmFormatChange(const FormatReadContext& context, FormatInteraction& interaction,
                         std::function<void(FormatDecision)> decided);

} // namespace tandrel
