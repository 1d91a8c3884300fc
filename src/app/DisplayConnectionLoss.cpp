#include "app/DisplayConnectionLoss.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <iterator>
#include <limits>
#include <pthread.h>
#include <string_view>
#include <xcb/xcb.h>

namespace tandrel {

namespace {

QtMessageHandler earlierHandler = nullptr;
// The X11 platform could not be made: it could not connect, or its connection broke while it was
// being made.
std::atomic<bool> x11PlatformFailed{false};
// It never connected: there may never have been a display, so none is said to be gone.
std::atomic<bool> neverConnected{false};

QString endingMessage() {
    if (!neverConnected)
        return QStringLiteral("The display is gone: the program ends.");
    const QByteArray display = qgetenv("DISPLAY");
    return display.isEmpty()
               ? QStringLiteral("No display could be opened (DISPLAY is not set): the program ends.")
               : QStringLiteral("No display could be opened at DISPLAY %1: the program ends.")
                     .arg(QString::fromLocal8Bit(display));
}

bool displayAnswers() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && std::string_view(context.category) == "qt.qpa.xcb" &&
        message.startsWith(QLatin1String("could not connect to display")))
        neverConnected = true;
    if (type == QtInfoMsg && context.category && std::string_view(context.category) == "qt.qpa.plugin" &&
        message.startsWith(QLatin1String("Could not load the Qt platform plugin \"xcb\"")))
        x11PlatformFailed = true;
    // With its display gone, the fatal error that follows is the display's loss; with it there, the
    // platform failed for another reason.
    if (type == QtFatalMsg && x11PlatformFailed &&
        message.startsWith(QLatin1String("This application failed to start because no Qt platform plugin")) &&
        !displayAnswers()) {
        earlierHandler(QtWarningMsg, context, endingMessage());
        std::exit(1);
    }
    earlierHandler(type, context, message);
}

// The faults a reply read through a null pointer raises, and what they did before.
constexpr int faultSignals[] = {SIGSEGV, SIGBUS};
struct sigaction earlierFaultActions[std::size(faultSignals)];
pthread_t platformMaker;

void restoreFaultActions() {
    for (std::size_t at = 0; at < std::size(faultSignals); ++at)
        ::sigaction(faultSignals[at], &earlierFaultActions[at], nullptr);
}

void onFaultWhilePlatformIsMade(int, siginfo_t*, void*) {
    // Whatever the fault, the next one (this one again, once this returns, or one on the way out)
    // takes its earlier course.
    restoreFaultActions();
    if (::pthread_equal(::pthread_self(), platformMaker) && !displayAnswers()) {
        earlierHandler(QtWarningMsg, QMessageLogContext(), endingMessage());
        std::exit(1);
    }
}

} // namespace

void endLikeDisplayLossWhenNoDisplayConnects() {
    earlierHandler = qInstallMessageHandler(handleMessage);
    platformMaker = ::pthread_self();
    struct sigaction onFault = {};
    onFault.sa_sigaction = onFaultWhilePlatformIsMade;
    // Not held while it ends the program, so that a fault on the way out is not turned into a kill.
    onFault.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&onFault.sa_mask);
    for (std::size_t at = 0; at < std::size(faultSignals); ++at)
        ::sigaction(faultSignals[at], &onFault, &earlierFaultActions[at]);
}

void displayPlatformMade() {
    restoreFaultActions();
}

} // namespace tandrel

// The display's loss is seen by Qt on a turn of the event loop, so no call into the display's
// libraries may hold the main thread once the connection has broken. The software GL (Mesa's EGL
// on X11) presents a frame in put-image requests of as many lines as the connection's longest
// request holds, which libxcb reports as 0 once the connection has broken: the count of lines comes
// out zero or negative, and a present begun as the display goes sends requests (each dropped) up
// to four billion times before it returns. On a broken connection this answers the largest length
// instead: the present sends one request, dropped at once, and returns. The programs export this
// definition, which the libraries they load then call in place of libxcb's own.
extern "C" std::uint32_t xcb_get_maximum_request_length(xcb_connection_t* connection) {
    using Get = std::uint32_t (*)(xcb_connection_t*);
    static const auto libraryGet =
        reinterpret_cast<Get>(::dlsym(RTLD_NEXT, "xcb_get_maximum_request_length"));
    const std::uint32_t length = libraryGet(connection);
    // Only a broken connection has none.
    return length != 0 ? length : std::numeric_limits<std::uint32_t>::max();
}
