/*
 * Recomputes the notice each time the container reports a change in its imports. A timer started
 * with the first file under way sets waitedLong_ after shownAfter and then runs update() again.
 * The changed callback fires only when the new state differs from the last one.
 */
#include "ui/window/ImportNotice.h"

#include "media/MediaContainer.h"
#include "media/MediaImports.h"
#include "model/foundation/MainQueue.h"

namespace tandrel {

ImportNotice::ImportNotice(const std::shared_ptr<MediaContainer>& container,
                           std::function<void(const ImportNoticeState&)> changed)
    : container_(container), changed_(std::move(changed)) {
    if (!container)
        return;
    // The observer is a member, so it ends with the notice that its callback captures.
    importsObserver_ =
        ScopedObserver(std::string(MediaImports::importsDidChangeNotification),
                       &container->extension<MediaImports>(), [this](const Notification&) { update(); });
    update();
}

std::vector<std::filesystem::path> ImportNotice::filesUnderWay() const {
    auto container = container_.lock();
    return container ? container->extension<MediaImports>().filesUnderWay()
                     : std::vector<std::filesystem::path>{};
}

void ImportNotice::update() {
    const auto files = filesUnderWay();
    // With no files, the pending timer is dropped and the wait starts over for the next import.
    if (files.empty()) {
        waiting_.cancel();
        waitedLong_ = false;
    } else if (!waitedLong_ && !waiting_.isPending()) {
        waiting_ = mainQueue().scheduleTimer(shownAfter, [this] {
            waitedLong_ = true;
            update();
        });
    }
    ImportNoticeState state{.text = waitedLong_ ? text(files) : std::nullopt};
    if (state == state_)
        return;
    state_ = std::move(state);
    if (changed_)
        changed_(state_);
}

std::optional<std::string> ImportNotice::text(const std::vector<std::filesystem::path>& files) {
    if (files.empty())
        return std::nullopt;
    std::string text = "Importing “" + files.front().filename().string() + "”";
    // more is one less than the file count. Zero skips the suffix, and one says "more file". For
    // example, three files give "and 2 more files".
    if (const std::size_t more = files.size() - 1)
        text += " and " + std::to_string(more) + (more == 1 ? " more file" : " more files");
    return text + "… The show goes on meanwhile.";
}

} // namespace tandrel
