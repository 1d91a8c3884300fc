/*
 * Carries player requests over QNetworkAccessManager as POSTs. send returns a PendingReply whose
 * destructor cuts the reply loose and aborts it, and the finished connection turns the reply into
 * a PlayerAnswer for the completion.
 */
#include "ui/playermanager/QtPlayerRequestTransport.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace tandrel {

namespace {

struct PendingReply final : PlayerRequestTransport::Pending {
    QPointer<QNetworkReply> reply;
    // Disconnecting first stops the finished lambda from running during the abort; the QPointer is
    // null once the reply has been deleted, skipping all of this.
    ~PendingReply() override {
        if (reply) {
            reply->disconnect();
            reply->abort();
            reply->deleteLater();
        }
    }
};

PlayerAnswer answerOf(QNetworkReply& reply) {
    PlayerAnswer answer;
    auto status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without an HTTP status no response arrived, so the error text is the answer; any status,
    // even 404, is passed on with its body.
    if (!status.isValid()) {
        answer.transportError = reply.errorString().toStdString();
        return answer;
    }
    answer.status = status.toInt();
    answer.body = reply.readAll().toStdString();
    return answer;
}

} // namespace

QtPlayerRequestTransport::QtPlayerRequestTransport() : network_(std::make_unique<QNetworkAccessManager>()) {
    network_->setProxy(QNetworkProxy::NoProxy);
    // With manual redirects a 3xx answer comes back as it is instead of being followed.
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QtPlayerRequestTransport::~QtPlayerRequestTransport() = default;

std::unique_ptr<PlayerRequestTransport::Pending> QtPlayerRequestTransport::send(const PlayerRequest& request,
                                                                                Completion done) {
    QNetworkRequest qtRequest(QUrl(QString::fromStdString(request.url)));
    for (const auto& [name, value] : request.headers)
        qtRequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    qtRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    auto pending = std::make_unique<PendingReply>();
    pending->reply =
        network_->post(qtRequest, QByteArray::fromStdString(request.body.value_or(std::string())));
    // The reply is the context object, so the connection ends with it; deleteLater waits for the
    // event loop, so reading the reply afterwards still works.
    QObject::connect(pending->reply, &QNetworkReply::finished, pending->reply,
                     [reply = pending->reply, done] {
                         reply->deleteLater();
                         done(answerOf(*reply));
                     });
    return pending;
}

} // namespace tandrel
