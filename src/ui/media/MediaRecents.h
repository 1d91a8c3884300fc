#pragma once
// The media explorer's recent sources, newest first, at most five. URL recents are kept in the
// setting "NetworkExplorerRecents" (their absolute forms); NDI and capture recents last as long as
// the list. Main thread only.

#include "ui/media/MediaChoice.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace tandrel {

class UserDefaults;

class MediaRecents {
public:
    static constexpr std::string_view defaultsKey = "NetworkExplorerRecents";
    static constexpr std::size_t limit = 5;

    // Reads the stored URLs, dropping any that is no longer an acceptable network URL.
    explicit MediaRecents(UserDefaults& defaults);

    const std::vector<MediaResource>& items() const { return items_; }
    // Moves `resource` to the front (once), keeps the first five and saves the URL recents.
    void add(const MediaResource& resource);

private:
    void save() const;

    UserDefaults& defaults_;
    std::vector<MediaResource> items_;
};

} // namespace tandrel
