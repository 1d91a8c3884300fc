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

    std::string errorDescription() const;
    std::optional<std::string> failureReason() const { return underlying; }

    friend bool operator==(const MediaLoadError&, const MediaLoadError&) = default;
};

} // namespace tandrel
