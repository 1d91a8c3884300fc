#include "app/QuitOnSignals.h"

#include "model/foundation/QuitBegun.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace tandrel {

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Made once and kept open for the process: a signal never writes into a descriptor closed (and
// perhaps reused) meanwhile.
int signalPipe[2] = {-1, -1};
// Cleared once the quitting object is gone: the orderly end under way answers later signals. Lock-free,
// so a handler on any thread may read it.
std::atomic<bool> quitPending{true};
static_assert(std::atomic<bool>::is_always_lock_free);

// Only async-signal-safe work here: the event loop reads the pipe.
void onSignal(int number) {
    // At once, not when the loop reads the pipe: a paint dispatched before that draws nothing.
    quitBegun::mark();
    if (!quitPending)
        return;
    auto byte = static_cast<char>(number);
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void QuitOnSignals::catchFromStart() {
    static bool caught = false;
    if (std::exchange(caught, true) || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t handled;
    sigemptyset(&handled);
    for (int number : handledSignals) {
        ::sigaction(number, &action, nullptr);
        sigaddset(&handled, number);
    }
    // A launcher that blocked them meant them for the program all the same: one pending is taken now.
    ::sigprocmask(SIG_UNBLOCK, &handled, nullptr);
    // Output whose reader went away (a log piped into a pager that was closed) costs the lines
    // written to it, never the show: the write fails with EPIPE instead of ending the process.
    ::signal(SIGPIPE, SIG_IGN);
}

QuitOnSignals::QuitOnSignals() {
    catchFromStart();
    if (signalPipe[0] < 0)
        return;
    quitPending = true;
    // A signal that came before is in the pipe already: it is read as soon as a loop runs.
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        quit();
    });
}

void QuitOnSignals::quit() {
    if (!std::exchange(signalled_, true) && lastWords_)
        lastWords_();
    // quit() would close the windows one by one, and a window may ask first; exit() ends the loops
    // without asking. A loop that runs later returns at once, until the application's loop starts:
    // the posted call ends that one too.
    QCoreApplication::exit(0);
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
}

QuitOnSignals::~QuitOnSignals() {
    // The handlers stay: a signal from here on (a second one, or one during the end) is the end
    // already under way, where the default action would cut it short.
    quitPending = false;
    notifier_.reset();
    if (signalPipe[0] < 0)
        return;
    char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
}

} // namespace tandrel
