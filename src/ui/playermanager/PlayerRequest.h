#pragma once
// One maintenance request to a player's HTTP server: a POST to the player's announced HTTP port at
// its IPv4 address, with a JSON content type and the controller's media server named as source,
// and how the player's answer becomes a failure message or none.
#include "players/PlayerServerInfo.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tandrel {

struct PlayerRequest {
    static constexpr std::chrono::seconds timeLimit{15};
    static constexpr std::string_view sourceHeader = "X-Lorvane-Source";

    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
};

// "http://<IPv4 address>:<HTTP port><path>"; none when the player announces no HTTP port, when its
// endpoint is not an IPv4 address or when the port is 0.
std::optional<std::string> playerRequestURL(const PlayerServerInfo& player, std::string_view path);

// The POST to `url`; `source` is the media server's base address, left out when there is none.
PlayerRequest makePlayerRequest(std::string url, std::optional<std::string> body,
                                const std::optional<std::string>& source);

// What came back: a transport failure's description, or the HTTP status and the body.
struct PlayerAnswer {
    std::optional<std::string> transportError;
    int status = 0;
    std::string body;
};

// The failure message an answer stands for, or none when the player did what was asked: a
// transport failure, a JSON object with an "error" text, or an HTTP status of 400 and above.
// Anything else (an empty body, HTML, JSON without "error") counts as done.
std::optional<std::string> failureOfAnswer(const PlayerAnswer& answer);

} // namespace tandrel
