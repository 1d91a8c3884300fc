#pragma once
// Where a file dialog looks at what the operator browses and names (whether it exists, is a show,
// lies in one): on a worker of the dialog's own, never on the window's thread, so that a folder on a
// volume that does not answer holds that look only, not the window, its keys or its cues. The answer
// comes back to the window's thread in a later turn, and only while the dialog lives; the dialog's
// end waits for no look (a worker held up in the kernel is let go, see RetiredWorkers.h).
#include <functional>
#include <memory>

namespace tandrel {

class WorkQueue;

class DialogLooks {
public:
    // What a look answers, to run on the window's thread.
    using Answer = std::function<void()>;

    DialogLooks();
    ~DialogLooks();
    DialogLooks(const DialogLooks&) = delete;
    DialogLooks& operator=(const DialogLooks&) = delete;

    // Runs `look` on the worker, after the looks asked for before it, and then what it answers here,
    // unless this went first. `look` must not touch the dialog: it may outlive it.
    void look(std::function<Answer()> look);

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<WorkQueue> queue_;
};

} // namespace tandrel
