#pragma once

// Answers the format questions from a script and keeps what it was asked.

#include "document/FormatConfirmation.h"

#include <gtest/gtest.h>

#include <vector>

namespace tandrel {

class ScriptedFormatInteraction final : public FormatInteraction {
public:
    AlertResponse askFormatChange(const FormatQuestion& question) override {
        questions.push_back(question);
        return response;
    }
    CopyLocationAnswer chooseCopyLocation(const CopyLocationRequest& request) override {
        panels.push_back(request);
        return copyLocation;
    }

    AlertResponse response = AlertResponse::firstButton;
    CopyLocationAnswer copyLocation{true, std::nullopt};
    std::vector<FormatQuestion> questions;
    std::vector<CopyLocationRequest> panels;
};

} // namespace tandrel
