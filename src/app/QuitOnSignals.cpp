#include "app/QuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace tandrel {

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};
int signalPipe = -1;

// Only async-signal-safe work here: the event loop reads the pipe.
void onSignal(int number) {
    auto byte = static_cast<char>(number);
    [[maybe_unused]] auto written = ::write(signalPipe, &byte, 1);
}

} // namespace

QuitOnSignals::QuitOnSignals() {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    signalPipe = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char bytes[16];
        while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
        }
        quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : handledSignals)
        ::sigaction(number, &action, nullptr);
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
    for (int number : handledSignals)
        std::signal(number, SIG_DFL);
    notifier_.reset();
    signalPipe = -1;
    for (int end : pipe_)
        if (end >= 0)
            ::close(end);
}

} // namespace tandrel
