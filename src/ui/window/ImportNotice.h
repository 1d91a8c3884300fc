#pragma once
// What the document window's notice bar says of the imports of its show's media store. Imports copy
// on a worker and land later, while the show goes on; one that waits longer than a moment (a large
// clip, a slow or stalled volume) would otherwise leave the operator wondering where the dropped
// file went. After `shownAfter` of an import under way the notice names the first file waiting and
// how many more wait with it, and it stays, following the files, until none is under way. A short
// import says nothing. Plain C++: the window applies the state. Main thread only.
#include "model/foundation/ScopedObserver.h"
#include "model/foundation/TimerHandle.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

class MediaContainer;

struct ImportNoticeState {
    // The notice's text; none: no notice.
    std::optional<std::string> text;
    friend bool operator==(const ImportNoticeState&, const ImportNoticeState&) = default;
};

class ImportNotice {
public:
    static constexpr std::chrono::milliseconds shownAfter{700};

    // Follows the imports of `container` (none: never says anything); `changed` is told each new
    // state.
    ImportNotice(const std::shared_ptr<MediaContainer>& container,
                 std::function<void(const ImportNoticeState&)> changed);
    ImportNotice(const ImportNotice&) = delete;
    ImportNotice& operator=(const ImportNotice&) = delete;

    const ImportNoticeState& state() const { return state_; }

    // "Importing “A.mov” and 2 more files… The show goes on meanwhile."; none without files.
    static std::optional<std::string> text(const std::vector<std::filesystem::path>& files);

private:
    void update();
    std::vector<std::filesystem::path> filesUnderWay() const;

    std::weak_ptr<MediaContainer> container_;
    std::function<void(const ImportNoticeState&)> changed_;
    ImportNoticeState state_;
    // Since the imports began, until `shownAfter` passed.
    TimerHandle waiting_;
    bool waitedLong_ = false;
    ScopedObserver importsObserver_;
};

} // namespace tandrel
