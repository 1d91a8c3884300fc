#pragma once
// The NDI sources on the network, for the media explorer, which polls updateSources every 0.5 s
// while its view shows. Main thread only.

#include "engine/capture/NdiBackend.h"

#include <memory>
#include <string>
#include <vector>

namespace tandrel {

class NdiFinder {
public:
    static constexpr double pollInterval = 0.5;

    explicit NdiFinder(ndi::NdiBackend& backend = ndi::backend()) : finder_(backend.createFinder()) {}

    // Fetches the current sources; true when the names or their order changed.
    bool updateSources();
    // Empty until the first change.
    const std::vector<std::string>& sourceNames() const { return sourceNames_; }

private:
    std::unique_ptr<ndi::Finder> finder_;
    std::vector<std::string> sourceNames_;
};

// The library's version, for the acknowledgements.
std::string ndiVersion();

} // namespace tandrel
