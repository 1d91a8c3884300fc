#pragma once
// Messages made of a payload read as its JSON text is parsed, set against messages made of the
// text's tree, and the records of the gateway read both ways (RecordsDifference.h). Shared by the
// differential fuzzer and the tests that replay its cases.
#include "fuzz/RecordsDifference.h"
#include "gateway/wire/Datagram.h"

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace tandrel::fuzz {

// The screens of the node "NodeOne" that receive states: players "A1" and "A2".
inline const ReceivingScreens& sampleScreens() {
    static const ReceivingScreens screens{"NodeOne", {"A1", "A2"}};
    return screens;
}

// What the tree decoder keeps of a "set-state" for `screens`: every group but a well-formed
// `ids` entry naming only other screens of this node, or none of this node at all; whatever else is
// malformed in a group it keeps is the message's failure.
inline bool treeKeepsGroup(const Json& group, const ReceivingScreens& screens) {
    if (!group.is_object() || !group.contains("ids") || !group["ids"].is_object())
        return true;
    const Json& ids = group["ids"];
    if (!ids.contains(screens.node))
        return false;
    const Json& mine = ids[screens.node];
    if (!mine.is_array())
        return true;
    for (const Json& player : mine)
        if (!player.is_string() || screens.players.contains(player.get<std::string>()))
            return true;
    return false;
}

// The payload of a message made from the tree of `text` (as JSON text), the bytes its records were
// charged and all it was charged; a command without a message fails.
inline DecodeOutcome treeMessage(std::string_view command, std::string_view text,
                                 const ReceivingScreens* screens) {
    std::size_t treeCharged = 0;
    auto recordsOf = [&](const auto& decode) {
        return outcomeOf([&] {
            TopLevelKeyFilter keep;
            if (screens && command == gtandrelCommand::stateUpdate)
                keep = [screens](std::string_view player) { return screens->players.contains(player); };
            const std::size_t before = decodingBudgetSpent();
            Json tree = parseJsonText(text, keep);
            treeCharged = decodingBudgetSpent() - before;
            return decode(tree);
        });
    };
    DecodeOutcome outcome;
    if (command == gtandrelCommand::ann)
        outcome = recordsOf([](const Json& tree) { return fromTree<GNodeInfo>(tree); });
    else if (command == gtandrelCommand::stateUpdate)
        outcome = recordsOf([](const Json& tree) { return fromTree<ScreenStates>(tree); });
    else if (command == gtandrelCommand::setState)
        outcome = recordsOf([&](const Json& tree) {
            if (!screens)
                return fromTree<std::vector<GMultiScreenState>>(tree);
            if (!tree.is_array())
                throw CodingError("not a list");
            std::vector<GMultiScreenState> kept;
            for (const Json& group : tree)
                if (treeKeepsGroup(group, *screens))
                    kept.push_back(fromTree<GMultiScreenState>(group));
            return kept;
        });
    else if (command == gtandrelCommand::scan)
        outcome = recordsOf([](const Json& tree) { return fromTree<GScanInfo>(tree); });
    else
        outcome = recordsOf([](const Json& tree) { return fromTree<GSubInfo>(tree); });
    // A scan or subscription whose payload fails is still a message, without payload.
    if (!outcome.record && (command == gtandrelCommand::scan || command == gtandrelCommand::sub))
        outcome = DecodeOutcome{"absent", {}, 0};
    const bool held = outcome.record && *outcome.record != "absent";
    outcome.spent = held ? outcome.charged : 0;
    outcome.charged = held ? outcome.charged - treeCharged : 0;
    // Only whether a message fails is compared, not the reason.
    outcome.error = outcome.record ? "" : "no message";
    return outcome;
}

inline DecodeOutcome madeMessage(std::string_view command, std::string_view text,
                                 const ReceivingScreens* screens) {
    const Bytes payload(text.begin(), text.end());
    PayloadWork work;
    const auto message = makeMessage(command, payload, GTandrelCoder::json, screens, nullptr, &work);
    if (!message)
        return DecodeOutcome{std::nullopt, "no message", 0};
    auto record = std::visit(
        [](const auto& body) -> std::string {
            using Body = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<Body, GTandrelMessage::Ann>)
                return encodeJSON(body.node);
            else if constexpr (std::is_same_v<Body, GTandrelMessage::StateUpdate> ||
                               std::is_same_v<Body, GTandrelMessage::SetState>)
                return encodeJSON(body.states);
            else
                return body.info ? encodeJSON(*body.info) : "absent";
        },
        message->payload);
    const bool held = record != "absent";
    return DecodeOutcome{
        std::move(record), {}, held ? message->decodedSize : 0, held ? work.bytes - payload.size() : 0};
}

// Empty when the message of `command` made from `text` holds what the tree would have given it,
// and weighs about as much; else what differs.
inline std::string messageDifference(std::string_view command, std::string_view text,
                                     const ReceivingScreens* screens) {
    const auto tree = treeMessage(command, text, screens);
    const auto made = madeMessage(command, text, screens);
    const std::string what = std::string(command) + (screens ? " for the sample screens" : "");
    if (!made.sameResult(tree))
        return differenceText(what, tree, made);
    if (!chargedAlike(made.charged, tree.charged, !repeatsAKey(text)))
        return differenceText("decoded size of " + what, tree, made);
    // Never charged less than the tree reader charges, or a budget would take what it refuses.
    if (made.spent < tree.spent)
        return differenceText("charges of " + what, DecodeOutcome{tree.record, {}, tree.spent},
                              DecodeOutcome{made.record, {}, made.spent});
    return {};
}

// Every comparison for one text: the first difference found, or empty.
inline std::string decodingDifference(std::string_view text) {
    const TopLevelKeyFilter localPlayers = [](std::string_view player) {
        return sampleScreens().players.contains(player);
    };
    for (auto difference :
         {recordsDifference<std::vector<GMultiScreenState>>(text), recordsDifference<ScreenStates>(text),
          recordsDifference<ScreenStates>(text, localPlayers), recordsDifference<GNodeInfo>(text),
          recordsDifference<GScreenState>(text)})
        if (!difference.empty())
            return difference;
    for (std::string_view command : {gtandrelCommand::ann, gtandrelCommand::scan, gtandrelCommand::sub,
                                     gtandrelCommand::stateUpdate, gtandrelCommand::setState})
        for (const ReceivingScreens* screens :
             {static_cast<const ReceivingScreens*>(nullptr), &sampleScreens()})
            if (auto difference = messageDifference(command, text, screens); !difference.empty())
                return difference;
    return {};
}

} // namespace tandrel::fuzz
