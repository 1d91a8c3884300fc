#include "gateway/wire/GatewayHTTPRoute.h"

#include "gateway/wire/Datagram.h"
#include "gateway/wire/GatewayPorts.h"
#include "gateway/wire/PayloadBudget.h"
#include "gateway/wire/StateLook.h"
#include "model/foundation/HostClock.h"
#include "model/foundation/coding/JsonText.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

namespace tandrel {
namespace {

constexpr std::string_view unaffordablePost = "Payloads of this sender are refused for a while.";

GatewayHTTPResponse refusal(int status, const std::string& error) {
    return {status, jsonText(Json{{"error", error}})};
}

// The media type: the value up to its first ";", or what follows that ";" when nothing precedes it.
std::string_view mediaType(std::string_view value) {
    auto semicolon = value.find(';');
    if (semicolon == std::string_view::npos)
        return value;
    std::string_view first = value.substr(0, semicolon);
    return first.empty() ? value.substr(semicolon + 1) : first;
}

std::span<const std::uint8_t> bodyBytes(std::string_view body) {
    return {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()};
}

// A sender as CostlySenders knows it: an IPv4 sender by its address however it is written (its
// datagrams are counted under the same key), any other by its text.
std::string senderKey(const std::string& remoteAddress) {
    auto ipv4 = Recipient::fromRemoteAddress(remoteAddress, 0);
    return ipv4 ? ipv4->ipv4String() : remoteAddress;
}

// A post's message and sender, or the answer that refuses it.
using PostedMessage = std::variant<GatewayHTTPResponse, std::pair<GTandrelMessage, Recipient>>;

// What a post carries, once its method, command, coder and size were found fit to read.
struct PostedPayload {
    std::string_view command;
    GTandrelCoder coder;
    std::span<const std::uint8_t> bytes;
};

std::variant<GatewayHTTPResponse, PostedPayload> checkPost(const GatewayHTTPCommand& request,
                                                           bool hasGateway) {
    if (request.method != "POST")
        return GatewayHTTPResponse{400, {}};
    if (!hasGateway)
        return refusal(404, "No Gtandrel service.");
    if (!request.command || request.command->empty())
        return refusal(400, "Missing command in request.");
    auto coder = request.contentType ? coderForContentType(mediaType(*request.contentType)) : std::nullopt;
    if (!coder)
        return refusal(400, "Unsupported payload content type.");
    if (request.body.size() > maximumPayloadBytes)
        return refusal(413, "Payload too large.");
    return PostedPayload{*request.command, *coder, bodyBytes(request.body)};
}

GatewayHTTPResponse unreadable(std::string_view command) {
    return refusal(400, "Unable to read command " + std::string(command) + " payload data.");
}

PostedMessage postedFrom(const GatewayHTTPCommand& request, GTandrelMessage message,
                         const std::optional<Recipient>& followed);

PostedMessage readHTTPCommand(const GatewayHTTPCommand& request, bool hasGateway,
                              const ReceivingScreens* screens, RepeatedLines* failures,
                              PayloadWork* work = nullptr, const std::optional<Recipient>& followed = {}) {
    auto checked = checkPost(request, hasGateway);
    if (auto* refused = std::get_if<GatewayHTTPResponse>(&checked))
        return std::move(*refused);
    const PostedPayload& post = std::get<PostedPayload>(checked);
    auto message = makeMessage(post.command, post.bytes, post.coder, screens, failures, work);
    if (!message && work && work->unaffordable)
        return refusal(429, std::string(unaffordablePost));
    if (!message)
        return unreadable(post.command);
    return postedFrom(request, std::move(*message), followed);
}

PostedMessage postedFrom(const GatewayHTTPCommand& request, GTandrelMessage message,
                         const std::optional<Recipient>& followed) {
    if (!request.remoteAddress)
        return refusal(400, "Unable to evaluate source address.");
    // Answers go back by datagram, which only reaches an IPv4 sender; any other sender reads as the
    // broadcast address, whose messages the gateway ignores. The followed controller's host is
    // answered at the port it sends its datagrams from.
    Recipient sender = followed
                           ? *followed
                           : Recipient::fromRemoteAddress(*request.remoteAddress, controllerGatewayPort)
                                 .value_or(Recipient(Recipient::broadcastAddress, controllerGatewayPort));
    return std::pair{std::move(message), sender};
}

GatewayHTTPResponse deliver(PostedMessage posted, GTandrelReceiver* gateway) {
    auto* received = std::get_if<std::pair<GTandrelMessage, Recipient>>(&posted);
    if (!received)
        return std::get<GatewayHTTPResponse>(posted);
    if (!gateway)
        return refusal(404, "No Gtandrel service.");
    if (!gateway->enqueuePosted(std::move(received->first), received->second))
        return refusal(503, "The gateway is busy.");
    return {200, {}};
}

} // namespace

GatewayHTTPResponse handleHTTPCommand(const GatewayHTTPCommand& request, GTandrelReceiver* gateway) {
    auto screens = gateway ? gateway->receivingScreens() : nullptr;
    return deliver(readHTTPCommand(request, gateway != nullptr, screens.get(), nullptr), gateway);
}

void GatewayHTTPRoute::setGateway(GTandrelReceiver* gateway) {
    std::lock_guard lock(mutex_);
    if (!gateway)
        payloadDecodingPool().stopDecodesInProgress();
    gateway_ = gateway;
}

GatewayHTTPResponse GatewayHTTPRoute::handle(const GatewayHTTPCommand& request) {
    const std::string sender = senderKey(request.remoteAddress.value_or(""));
    const bool states = carriesStates(request.command.value_or(""));
    bool hasGateway;
    std::optional<Recipient> followed;
    std::shared_ptr<const ReceivingScreens> screens;
    PayloadWork work;
    StrangerHold hold;
    {
        std::lock_guard lock(mutex_);
        hasGateway = gateway_ != nullptr;
        if (gateway_) {
            screens = gateway_->receivingScreens();
            auto from =
                Recipient::fromRemoteAddress(request.remoteAddress.value_or(""), controllerGatewayPort);
            if (from)
                followed = gateway_->followedOn(*from);
        }
        // The followed controller's pushes are decoded within the bounds of the largest show, whatever
        // it owes; a stranger's within what it and all strangers together may still owe.
        if (!followed) {
            work.allowed = costlySenders_.headroom(sender, hostClock().now());
            if (work.allowed == 0)
                return refusal(429, std::string(unaffordablePost));
        }
    }
    // Before it may claim any share or turn, a stranger's state shows at the look's cost that it is
    // for this node; looked at without the lock, as it is decoded.
    auto checked = checkPost(request, hasGateway);
    if (auto* post = std::get_if<PostedPayload>(&checked); post && !followed) {
        LookedAt looked =
            lookAtStrangersPayload(post->command, post->bytes, post->coder, screens.get(), &decodeFailures_);
        if (!looked.decode) {
            costlySenders_.charge(sender, looked.charged, hostClock().now());
            std::lock_guard lock(mutex_);
            if (gateway_)
                gateway_->chargeStranger(states, sender, looked.charged, {});
            if (!looked.message)
                return unreadable(post->command);
            return deliver(postedFrom(request, std::move(*looked.message), followed), gateway_);
        }
    }
    if (!followed) {
        std::lock_guard lock(mutex_);
        hasGateway = gateway_ != nullptr;
        if (gateway_) {
            hold = gateway_->strangerAllowance(states, sender, work.allowed);
            work.allowed = hold.allowed;
        }
        if (work.allowed == 0)
            return refusal(429, std::string(unaffordablePost));
    }
    // The payload decodes without the lock, so a long decode holds back neither other posts nor a
    // change of gateway; the lock is held only while the message is handed over, so the gateway
    // cannot go while it is in use.
    PostedMessage posted =
        readHTTPCommand(request, hasGateway, screens.get(), &decodeFailures_, &work, followed);
    const std::size_t charged = states ? std::max(work.bytes, leastStateWorkBytes) : work.bytes;
    costlySenders_.charge(sender, charged, hostClock().now());
    std::lock_guard lock(mutex_);
    if (gateway_ && !followed)
        gateway_->chargeStranger(states, sender, charged, hold);
    return deliver(std::move(posted), gateway_);
}

} // namespace tandrel
