#pragma once

// Answers the format questions from a script and keeps what it was asked and shown.

#include "document/SceneDocument.h"

#include <gtest/gtest.h>

#include <vector>

namespace tandrel {

class ScriptedFormatInteraction final : public DocumentInteraction {
public:
    // Answers within the call.
    void askFormatChange(const FormatQuestion& question,
                         std::function<void(AlertResponse)> answered) override {
        questions.push_back(question);
        answered(response);
    }
    void chooseCopyLocation(const CopyLocationRequest& request,
                            std::function<void(CopyLocationAnswer)> answered) override {
        panels.push_back(request);
        answered(copyLocation);
    }
    void presentError(const DocumentError& error) override { presentedErrors.push_back(error.what()); }

    AlertResponse response = AlertResponse::firstButton;
    CopyLocationAnswer copyLocation{true, std::nullopt};
    std::vector<FormatQuestion> questions;
    std::vector<CopyLocationRequest> panels;
    std::vector<std::string> presentedErrors;
};

} // namespace tandrel
