#pragma once
// Random traffic of strangers for the hostile invariant tests: payloads of every command, coder and
// cost, as datagrams and as posts.
#include "gateway/compression/Compression.h"
#include "gateway/wire/Datagram.h"
#include "gateway/wire/GatewayHTTPRoute.h"
#include "model/foundation/coding/JsonText.h"
#include "model/records/GScreenState.h"

#include <array>
#include <random>
#include <string>

namespace tandrel::testing {

// Each stranger sends from an address of its own. Valid states name `node`'s `screen`, or another
// node's.
class StrangersTraffic {
public:
    // The slides of valid states sent as datagrams, and as posts (which the route hands on at once).
    static constexpr int datagramSlides = 100;
    static constexpr int postedSlides = 1000;

    StrangersTraffic(std::uint32_t seed, std::string node, std::string screen = "A1")
        : random_(seed), node_(std::move(node)), screen_(std::move(screen)) {}

    int between(int least, int most) { return std::uniform_int_distribution<int>(least, most)(random_); }

    // A state payload's JSON text: valid for this player (unstamped, showing a slide from
    // `firstSlide` on), for another node, empty objects by the thousand, or malformed.
    std::string stateText(int firstSlide) {
        switch (between(0, 3)) {
        case 0: {
            GMultiScreenState group;
            group.ids = {{between(0, 1) ? node_ : "ANOTHERNODE", {screen_}}};
            group.state.slideNumber = between(firstSlide, firstSlide + 899);
            return jsonText(Coding<std::vector<GMultiScreenState>>::encode({group}));
        }
        case 1: {
            std::string list = "[{}";
            for (int object = between(1, 200'000); object > 1; --object)
                list += ",{}";
            return list + "]";
        }
        case 2:
            return "[{\"ids\":";
        default:
            return std::string(std::size_t(between(1, 60'000)), ' ') + "[]";
        }
    }
    std::string noticeText() {
        switch (between(0, 2)) {
        case 0:
            return jsonText(Coding<GNodeInfo>::encode(GNodeInfo{.name = "Stranger", .guid = "S"}));
        case 1:
            return std::string(std::size_t(between(1, 900'000)), ' ') + "{}";
        default:
            return "{\"name\":";
        }
    }
    // One datagram of any command, coder and cost.
    Bytes datagram() {
        static const std::array commands{"set-state", "state-update", "scan", "sub", "ann", "cue"};
        const std::string command = commands[std::size_t(between(0, int(commands.size()) - 1))];
        const std::string text = carriesStates(command) ? stateText(datagramSlides) : noticeText();
        const auto coder = allGTandrelCoders[std::size_t(between(0, 5))]; // the JSON family
        Bytes payload(text.begin(), text.end());
        if (auto algorithm = compressionAlgorithm(coder))
            payload = compress(*algorithm, payload);
        if (payload.size() > 60'000)
            payload.resize(60'000);
        return datagramBytes(command, coder, payload);
    }
    // One post of a state, or of a notice.
    int post(GatewayHTTPRoute& route, const std::string& from) {
        const bool states = between(0, 1);
        const std::string text = states ? stateText(postedSlides) : noticeText();
        return route
            .handle(GatewayHTTPCommand{"POST", states ? "set-state" : "ann", "application/json", text, from})
            .status;
    }

private:
    std::mt19937 random_;
    const std::string node_;
    const std::string screen_;
};

} // namespace tandrel::testing
