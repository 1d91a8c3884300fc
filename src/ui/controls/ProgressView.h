#pragma once
// A progress bar that follows a task's progress by itself: a measured fraction fills the bar, an
// unmeasured one runs the busy animation until it finishes, and no progress shows an empty bar.
// Changes may come from any thread; the bar is updated on the main queue, and not at all once it is
// gone.
#include "model/foundation/Progress.h"

#include <QProgressBar>

#include <memory>

namespace tandrel {

class ProgressView final : public QProgressBar {
public:
    explicit ProgressView(QWidget* parent = nullptr);
    ~ProgressView() override;

    void setProgress(std::shared_ptr<Progress> progress);
    // Whether the busy animation runs.
    bool isAnimating() const { return minimum() == 0 && maximum() == 0; }

private:
    class Tracker;
    std::shared_ptr<Tracker> tracker_;
};

} // namespace tandrel
