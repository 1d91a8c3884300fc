#include "gateway/wire/Datagram.h"

#include "model/foundation/Topic.h"

#include <algorithm>
#include <string>

namespace tandrel {
namespace {

// For the commands whose message is worthless without its payload.
template <class Case, class Record>
std::optional<GTandrelMessage> decodeRequired(std::string_view command, std::span<const std::uint8_t> payload,
                                              GTandrelCoder coder) {
    try {
        std::size_t size = 0;
        Json tree = decodePayloadTree(payload, coder, &size);
        std::optional<GTandrelMessage> message;
        message.emplace().payload = Case{Coding<Record>::decode(tree)};
        message->serializedSize = size;
        return message;
    } catch (const std::exception& error) {
        logTopic(Topic::gtandrelReceive, "Error processing " + std::string(command) + ": " + error.what());
        return std::nullopt;
    }
}

// For the commands that still mean something without their payload.
template <class Case, class Record>
GTandrelMessage decodeOptional(std::span<const std::uint8_t> payload, GTandrelCoder coder) {
    try {
        std::size_t size = 0;
        Json tree = decodePayloadTree(payload, coder, &size);
        return GTandrelMessage{Case{Coding<Record>::decode(tree)}, size};
    } catch (const std::exception&) {
        return GTandrelMessage{Case{}, payload.size()};
    }
}

} // namespace

Bytes datagramBytes(std::string_view command, GTandrelCoder coder, std::span<const std::uint8_t> payload) {
    Bytes datagram(datagramMagic.size() + command.size() + 2 + payload.size());
    auto out = std::copy(datagramMagic.begin(), datagramMagic.end(), datagram.begin());
    *out++ = static_cast<std::uint8_t>(marker(coder));
    out = std::copy(command.begin(), command.end(), out);
    *out++ = ' ';
    std::copy(payload.begin(), payload.end(), out);
    return datagram;
}

std::optional<GTandrelMessage> parseDatagram(std::span<const std::uint8_t> datagram) {
    if (datagram.size() <= datagramMagic.size() ||
        !std::equal(datagramMagic.begin(), datagramMagic.end(), datagram.begin()))
        return std::nullopt;
    auto coder = coderForMarker(static_cast<char>(datagram[datagramMagic.size()]));
    if (!coder)
        return std::nullopt;
    auto rest = datagram.subspan(datagramMagic.size() + 1);
    auto space = std::find(rest.begin(), rest.end(), std::uint8_t(' '));
    if (space == rest.end())
        return std::nullopt;
    // Only known command words matter, and they are ASCII: no UTF-8 repair is needed to compare.
    std::string_view command(reinterpret_cast<const char*>(rest.data()), std::size_t(space - rest.begin()));
    return makeMessage(command, rest.subspan(command.size() + 1), *coder);
}

std::optional<GTandrelMessage> makeMessage(std::string_view command, std::span<const std::uint8_t> payload,
                                           GTandrelCoder coder) {
    using Message = GTandrelMessage;
    if (command == gtandrelCommand::ann)
        return decodeRequired<Message::Ann, GNodeInfo>(command, payload, coder);
    if (command == gtandrelCommand::scan)
        return decodeOptional<Message::Scan, GScanInfo>(payload, coder);
    if (command == gtandrelCommand::stateUpdate)
        return decodeRequired<Message::StateUpdate, ScreenStates>(command, payload, coder);
    if (command == gtandrelCommand::setState)
        return decodeRequired<Message::SetState, std::vector<GMultiScreenState>>(command, payload, coder);
    if (command == gtandrelCommand::sub)
        return decodeOptional<Message::Sub, GSubInfo>(payload, coder);
    return std::nullopt;
}

} // namespace tandrel
