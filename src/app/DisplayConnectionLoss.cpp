#include "app/DisplayConnectionLoss.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace tandrel {

namespace {

QtMessageHandler earlierHandler = nullptr;
// The X11 platform said it could not connect: the fatal error that follows is the display's loss.
std::atomic<bool> noDisplayConnected{false};

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && context.category && std::string_view(context.category) == "qt.qpa.xcb" &&
        message.startsWith(QLatin1String("could not connect to display")))
        noDisplayConnected = true;
    if (type == QtFatalMsg && noDisplayConnected &&
        message.startsWith(QLatin1String("This application failed to start because no Qt platform plugin"))) {
        earlierHandler(QtWarningMsg, context, QStringLiteral("The display is gone: the program ends."));
        std::exit(1);
    }
    earlierHandler(type, context, message);
}

} // namespace

void endLikeDisplayLossWhenNoDisplayConnects() {
    earlierHandler = qInstallMessageHandler(handleMessage);
}

} // namespace tandrel
