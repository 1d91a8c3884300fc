#pragma once
// Ends the Qt event loop the normal way (so quitting's clean-up runs) when the process is asked to
// terminate or is interrupted (SIGTERM, SIGINT, SIGHUP). Create one on the main thread after the
// QCoreApplication; at most one at a time.
#include <memory>

class QSocketNotifier;

namespace tandrel {

class QuitOnSignals {
public:
    QuitOnSignals();
    ~QuitOnSignals();
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

private:
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tandrel
