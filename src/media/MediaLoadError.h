#pragma once

// Why a layer's media could not be had. Layers and slides keep one as their load error; its
// description is what the operator reads.

#include <optional>
#include <string>

namespace tandrel {

struct MediaLoadError {
    enum class Kind { failedPrepartion, failedDownload, failedCopy, noURL, downloadDisabled };

    Kind kind;
    // The description of the error underneath, for the three failure kinds that carry one.
    std::optional<std::string> underlying;
    // A store for want of room beside the media needed sooner: it waits for the show to move on.
    bool forWantOfRoom = false;
    // The server's own answer (a file it does not have): another of its files coming tells nothing
    // of this one.
    bool finalAnswer = false;

    std::string errorDescription() const;
    std::optional<std::string> failureReason() const { return underlying; }

    friend bool operator==(const MediaLoadError&, const MediaLoadError&) = default;
};

} // namespace tandrel
