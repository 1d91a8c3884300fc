#include "gateway/wire/Datagram.h"

#include "gateway/wire/PayloadBudget.h"
#include "model/foundation/Topic.h"

#include <algorithm>
#include <string>

namespace tandrel {
namespace {

// The message of a payload whose tree and records stay within the payload's decoding budget.
template <class Case, class DecodeRecords>
GTandrelMessage decodeWithinBudget(std::span<const std::uint8_t> payload, GTandrelCoder coder,
                                   const TopLevelKeyFilter& keep, const DecodeRecords& decodeRecords) {
    DecodingBudget budget(mostDecodedPayloadBytes, &payloadDecodingPool());
    Json tree = decodePayloadTree(payload, coder, keep);
    const std::size_t treeBytes = budget.spent();
    GTandrelMessage message{Case{decodeRecords(tree)}};
    message.decodedSize = budget.spent() - treeBytes;
    return message;
}

template <class Record> Record decodeWhole(const Json& tree) {
    return Coding<Record>::decode(tree);
}

void logDecodeFailure(RepeatedLines* failures, std::string line) {
    if (!failures) {
        logTopic(Topic::gtandrelReceive, line);
        return;
    }
    for (const std::string& text : failures->take(std::move(line)))
        logTopic(Topic::gtandrelReceive, text);
}

// For the commands whose message is worthless without its payload.
template <class Case, class DecodeRecords>
std::optional<GTandrelMessage> decodeRequired(std::string_view command, std::span<const std::uint8_t> payload,
                                              GTandrelCoder coder, const TopLevelKeyFilter& keep,
                                              RepeatedLines* failures, const DecodeRecords& decodeRecords) {
    try {
        return decodeWithinBudget<Case>(payload, coder, keep, decodeRecords);
    } catch (const std::exception& error) {
        logDecodeFailure(failures, "Error processing " + std::string(command) + ": " + error.what());
        return std::nullopt;
    }
}

// For the commands that still mean something without their payload.
template <class Case, class Record>
GTandrelMessage decodeOptional(std::span<const std::uint8_t> payload, GTandrelCoder coder) {
    try {
        return decodeWithinBudget<Case>(payload, coder, {}, decodeWhole<Record>);
    } catch (const std::exception&) {
        return GTandrelMessage{Case{}};
    }
}

// A "state-update" maps players to their states: the entries of other players are never read.
TopLevelKeyFilter receivingPlayers(const ReceivingScreens* screens) {
    if (!screens)
        return {};
    return [screens](std::string_view player) { return screens->players.contains(player); };
}

// False only for a well-formed group that names none of the receiving screens; a malformed one is
// left to the decoder, which refuses the message as before.
bool mayAddress(const Json& group, const ReceivingScreens& screens) {
    if (!group.is_object())
        return true;
    auto ids = group.find("ids");
    if (ids == group.end() || !ids->is_object())
        return true;
    auto mine = ids->find(screens.node);
    if (mine == ids->end())
        return false;
    if (!mine->is_array())
        return true;
    return std::any_of(mine->begin(), mine->end(), [&](const Json& player) {
        return !player.is_string() || screens.players.contains(player.get_ref<const std::string&>());
    });
}

std::vector<GMultiScreenState> decodeGroupsFor(const Json& tree, const ReceivingScreens* screens) {
    if (!screens)
        return decodeWhole<std::vector<GMultiScreenState>>(tree);
    if (!tree.is_array())
        throwTypeMismatch("a list", tree);
    std::vector<GMultiScreenState> groups;
    for (const auto& group : tree)
        if (mayAddress(group, *screens))
            groups.push_back(Coding<GMultiScreenState>::decode(group));
    return groups;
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

std::optional<GTandrelMessage> parseDatagram(std::span<const std::uint8_t> datagram,
                                             const ReceivingScreens* screens, RepeatedLines* failures) {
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
    return makeMessage(command, rest.subspan(command.size() + 1), *coder, screens, failures);
}

std::optional<GTandrelMessage> makeMessage(std::string_view command, std::span<const std::uint8_t> payload,
                                           GTandrelCoder coder, const ReceivingScreens* screens,
                                           RepeatedLines* failures) {
    using Message = GTandrelMessage;
    if (command == gtandrelCommand::ann)
        return decodeRequired<Message::Ann>(command, payload, coder, {}, failures, decodeWhole<GNodeInfo>);
    if (command == gtandrelCommand::scan)
        return decodeOptional<Message::Scan, GScanInfo>(payload, coder);
    if (command == gtandrelCommand::stateUpdate)
        return decodeRequired<Message::StateUpdate>(command, payload, coder, receivingPlayers(screens),
                                                    failures, decodeWhole<ScreenStates>);
    if (command == gtandrelCommand::setState)
        return decodeRequired<Message::SetState>(
            command, payload, coder, {}, failures,
            [screens](const Json& tree) { return decodeGroupsFor(tree, screens); });
    if (command == gtandrelCommand::sub)
        return decodeOptional<Message::Sub, GSubInfo>(payload, coder);
    return std::nullopt;
}

} // namespace tandrel
