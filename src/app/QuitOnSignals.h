#pragma once
// Ends the Qt event loop the normal way (so quitting's clean-up runs) when the process is asked to
// terminate or is interrupted (SIGTERM, SIGINT, SIGHUP), without asking anything: the program's
// own last words run first (saving what can be saved), then every event loop running ends (an
// alert's too), and the application's loop ends as soon as it runs, also when the signal came
// before it started. Create one on the main thread after the QCoreApplication; at most one at a
// time. A program calls catchFromStart() as the first thing it runs, before its libraries'
// initialisers, so that a signal that comes before this exists quits it as well; a signal after
// this is gone finds the quit already under way. From then on, writing to a pipe nobody reads fails
// rather than ending the process (SIGPIPE ignored). A signal marks the quit begun (quitBegun) as it
// arrives.
#include <functional>
#include <memory>

class QSocketNotifier;

namespace tandrel {

class QuitOnSignals {
public:
    // Takes the signals from here on for the process: until a QuitOnSignals exists they wait for
    // it. Signals the process was started with blocked are taken too. Runs before the C++ runtime
    // is set up (async-signal-safe calls only); on the main thread, once is enough.
    static void catchFromStart();

    QuitOnSignals();
    ~QuitOnSignals();
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

    // Runs on the main thread when a signal arrives, before the event loops end.
    void setLastWords(std::function<void()> lastWords) { lastWords_ = std::move(lastWords); }
    bool wasSignalled() const { return signalled_; }

private:
    void quit();

    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> lastWords_;
    bool signalled_ = false;
};

} // namespace tandrel
