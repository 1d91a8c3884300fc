/*
 * Drives the ScreenSaver D-Bus interface through the status values. setInhibited records what is
 * wanted and either starts an asynchronous Inhibit call or sends UnInhibit. received then settles
 * the answer into held or unavailable and releases at once if a release was asked for meanwhile.
 * The pending call's callback checks a weak pointer to lifetime_, so an answer arriving after
 * destruction never reaches the object, but its cookie is still handed back.
 */
#include "runtime/ScreensaverInhibitor.h"

#include "model/foundation/SystemLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace tandrel {

namespace {

const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");

QDBusMessage call(const char* method) {
    return QDBusMessage::createMethodCall(service, path, service, QString::fromLatin1(method));
}

// Hands a cookie back without waiting for the answer.
void unInhibit(QDBusConnection& bus, std::uint32_t cookie) {
    QDBusMessage message = call("UnInhibit");
    message << cookie;
    bus.send(message);
}

} // namespace

ScreensaverInhibitor::ScreensaverInhibitor(QDBusConnection bus, std::string application, std::string reason)
    : bus_(std::move(bus)), application_(std::move(application)), reason_(std::move(reason)) {}

ScreensaverInhibitor::~ScreensaverInhibitor() {
    if (cookie_)
        unInhibit(bus_, *cookie_);
}

void ScreensaverInhibitor::setInhibited(bool inhibited) {
    wanted_ = inhibited;
    // Unavailable is tried again on each request. While asking, nothing is sent again, since the
    // answer is checked against wanted_ when it comes.
    if (inhibited && (status_ == Status::released || status_ == Status::unavailable))
        ask();
    else if (!inhibited && status_ == Status::held)
        release();
}

void ScreensaverInhibitor::ask() {
    // A missing connection takes the same path as a failed call, so it too is logged at most once.
    if (!bus_.isConnected()) {
        received(std::nullopt, "no session bus");
        return;
    }
    status_ = Status::asking;
    QDBusMessage message = call("Inhibit");
    message << QString::fromStdString(application_) << QString::fromStdString(reason_);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished,
        [this, alive = std::weak_ptr<int>(lifetime_), bus = bus_](QDBusPendingCallWatcher* done) mutable {
            done->deleteLater();
            QDBusPendingReply<std::uint32_t> reply = *done;
            if (!alive.expired())
                received(reply.isError() ? std::nullopt : std::optional(reply.value()),
                         reply.error().message().toStdString());
            else if (!reply.isError()) // asked for by an inhibitor that is gone
                unInhibit(bus, reply.value());
        });
}

void ScreensaverInhibitor::received(std::optional<std::uint32_t> cookie, const std::string& failure) {
    if (!cookie) {
        status_ = Status::unavailable;
        if (!failureLogged_)
            systemLog("The screensaver is not held off while playing (" + failure + ").");
        failureLogged_ = true;
        return;
    }
    cookie_ = cookie;
    status_ = Status::held;
    // A release asked for while the call was pending is sent here, as soon as a cookie exists.
    if (!wanted_)
        release();
}

void ScreensaverInhibitor::release() {
    // Reached only from the held status, where cookie_ is set.
    unInhibit(bus_, *cookie_);
    cookie_.reset();
    status_ = Status::released;
}

} // namespace tandrel
