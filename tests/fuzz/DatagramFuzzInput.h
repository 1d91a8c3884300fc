#pragma once

#include "gateway/wire/Datagram.h"
#include "gateway/wire/GatewayHTTPRoute.h"
#include "gateway/wire/PayloadBudget.h"

#include <cstdint>
#include <span>
#include <string>

namespace tandrel::fuzz {

// Takes posted messages and lets them go.
class DiscardingReceiver final : public GTandrelReceiver {
public:
    bool enqueue(GTandrelMessage, const Recipient&) override { return true; }
};

// One fuzz input for the gateway's receive paths: parsed as a datagram, and its bytes after the
// magic and marker posted to the HTTP route under the marker's content type (when it names one)
// and every command word. False means a fault (the fuzzer stops on it).
inline bool runDatagramInput(std::span<const std::uint8_t> input) {
    if (auto message = parseDatagram(input); message && message->decodedSize > mostDecodedPayloadBytes)
        return false;
    if (input.size() < datagramMagic.size() + 1)
        return true;
    auto coder = coderForMarker(static_cast<char>(input[datagramMagic.size()]));
    if (!coder)
        return true;
    auto rest = input.subspan(datagramMagic.size() + 1);
    DiscardingReceiver receiver;
    const std::string body(rest.begin(), rest.end());
    for (std::string_view command : {gtandrelCommand::ann, gtandrelCommand::scan, gtandrelCommand::sub,
                                     gtandrelCommand::stateUpdate, gtandrelCommand::setState}) {
        GatewayHTTPCommand request{"POST", std::string(command), std::string(contentType(*coder)), body,
                                   "::ffff:10.0.0.7"};
        int status = handleHTTPCommand(request, &receiver).status;
        if (status != 200 && status != 400)
            return false;
    }
    return true;
}

} // namespace tandrel::fuzz
