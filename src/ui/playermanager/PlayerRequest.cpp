#include "ui/playermanager/PlayerRequest.h"

#include "gateway/wire/Recipient.h"
#include "model/foundation/coding/DecodingBudget.h"
#include "model/foundation/coding/JsonText.h"

#include <nlohmann/json.hpp>

#include <exception>

namespace tandrel {

std::optional<std::string> playerRequestURL(const PlayerServerInfo& player, std::string_view path) {
    const auto& port = player.nodeInfo.http;
    if (!port || *port == 0)
        return std::nullopt;
    // An endpoint that is not IPv4 has no address to post to; it never stands for 0.0.0.0.
    auto recipient = Recipient::fromRawValue(player.server.endpoint);
    if (!recipient || recipient->address() == 0 || recipient->isBroadcast())
        return std::nullopt;
    return "http://" + recipient->ipv4String() + ":" + std::to_string(*port) + std::string(path);
}

PlayerRequest makePlayerRequest(std::string url, std::optional<std::string> body,
                                const std::optional<std::string>& source) {
    PlayerRequest request{std::move(url), {{"Content-Type", "application/json"}}, std::move(body)};
    if (source)
        request.headers.emplace_back(PlayerRequest::sourceHeader, *source);
    return request;
}

namespace {

// An error answer is one short text; whatever else a player answers is read no further than this.
constexpr std::size_t mostErrorAnswerDecodedBytes = std::size_t(1) << 20;

std::optional<std::string> answeredErrorText(const std::string& body) {
    if (body.empty())
        return std::nullopt;
    try {
        DecodingBudget budget(mostErrorAnswerDecodedBytes);
        auto tree = parseJsonText(body);
        if (tree.is_object()) {
            auto error = tree.find("error");
            if (error != tree.end() && error->is_string())
                return error->get<std::string>();
        }
    } catch (const std::exception&) {
        // Not JSON (an HTML page, say): the answer carries no error.
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> failureOfAnswer(const PlayerAnswer& answer) {
    if (answer.transportError)
        return answer.transportError;
    if (auto error = answeredErrorText(answer.body))
        return error;
    if (answer.status >= 400)
        return "The player answered with HTTP status " + std::to_string(answer.status) + ".";
    return std::nullopt;
}

} // namespace tandrel
