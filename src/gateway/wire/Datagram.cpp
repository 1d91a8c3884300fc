#include "gateway/wire/Datagram.h"

#include "gateway/wire/PayloadBudget.h"
#include "model/foundation/Topic.h"

#include <algorithm>
#include <deque>
#include <string>

#include <malloc.h>

namespace tandrel {
namespace {

// A refused decode that took this much is followed by giving free memory back to the system, so
// that one hostile payload does not leave the receiver holding what it built.
constexpr std::size_t trimAfterRefusedBytes = std::size_t(16) << 20;

// Why a decode its sender could no longer afford was refused: no fault of the payload's size.
constexpr std::string_view allowanceSpent =
    "The sender has spent what its payloads may cost to decode for now; it is heard again soon.";

[[noreturn]] void refuseUnaffordable(PayloadWork* work) {
    if (work)
        work->unaffordable = true;
    throw DecodingRefused(std::string(allowanceSpent));
}

// What one command may cost: bytes decompressed, and bytes charged while its tree and records are
// built.
struct CommandBounds {
    std::size_t decompressed;
    std::size_t decoded;
};
constexpr CommandBounds noticeBounds{mostDecompressedNoticeBytes, mostDecodedNoticeBytes};
constexpr CommandBounds stateBounds{maximumPayloadBytes, mostDecodedPayloadBytes};

// The records of a serialized payload, read as its text is parsed by `readText`; where that fails,
// and for property lists, from its tree by `fromTree` (see decodeFromEventsOrTree).
template <class Record, class ReadText, class FromTree>
Record decodeRecords(std::span<const std::uint8_t> serialized, GTandrelCoder coder,
                     const TopLevelKeyFilter& keep, const ReadText& readText, const FromTree& fromTree,
                     std::size_t& structure) {
    const std::string_view text(reinterpret_cast<const char*>(serialized.data()), serialized.size());
    if (!isPropertyListFamily(coder))
        requireWholeJsonText(text);
    return decodeFromEventsOrTree<Record>(
        !isPropertyListFamily(coder), [&] { return readText(text, keep, structure); },
        [&] { return parsePayloadTree(serialized, coder, keep); }, fromTree, &structure);
}

// The message of a payload whose decompressed bytes, tree and records stay within `bounds` and
// within what `work` allows. The work is told whatever the outcome.
template <class Case, class Record, class ReadText, class FromTree>
GTandrelMessage decodeWithinBudget(std::span<const std::uint8_t> payload, GTandrelCoder coder,
                                   CommandBounds bounds, const TopLevelKeyFilter& keep, PayloadWork* work,
                                   const ReadText& readText, const FromTree& fromTree) {
    const std::size_t allowance = work ? work->allowed : std::numeric_limits<std::size_t>::max();
    const std::size_t sizeBound = work ? work->most : std::numeric_limits<std::size_t>::max();
    const std::size_t allowed = std::min(allowance, sizeBound);
    // Whether what the sender may still cost, rather than what any payload may, sets the limit.
    const bool allowanceBinds = allowance < sizeBound;
    std::size_t read = payload.size();
    auto tell = [&](std::size_t spent, bool refused) {
        if (work) {
            work->bytes = read + spent;
            work->refused = refused;
        }
    };
    Bytes decompressed;
    if (auto algorithm = compressionAlgorithm(coder)) {
        const std::size_t most = std::min(bounds.decompressed, allowed);
        DecompressionResult result = decompress(*algorithm, payload, most);
        if (!result) {
            // A stream refused may have been decoded up to the bound before it was found out.
            read = most;
            tell(0, true);
            if (result.error() == DecompressionError::outputTooLarge && allowanceBinds &&
                most < bounds.decompressed)
                refuseUnaffordable(work);
            throwDecompressionFailure(result.error());
        }
        decompressed = std::move(result).bytes();
        read = decompressed.size();
        payload = decompressed;
    }
    const std::size_t limit = std::min(bounds.decoded, allowed - std::min(allowed, read));
    DecodingBudget budget(limit, &payloadDecodingPool(), work ? work->abandon : nullptr);
    try {
        std::size_t structure = 0;
        GTandrelMessage message{
            Case{decodeRecords<Record>(payload, coder, keep, readText, fromTree, structure)}};
        message.decodedSize = budget.spent() - structure;
        tell(budget.spent(), false);
        return message;
    } catch (const std::exception& error) {
        tell(budget.asked(), true);
        if (budget.spent() >= trimAfterRefusedBytes)
            ::malloc_trim(0);
        // Past what the sender may still cost, not past what the command may decode to.
        if (allowanceBinds && limit < bounds.decoded && dynamic_cast<const DecodedSizeRefused*>(&error))
            refuseUnaffordable(work);
        throw;
    }
}

template <class Record> Record decodeWhole(const Json& tree) {
    return Coding<Record>::decode(tree);
}

template <class Record>
Record readWhole(std::string_view text, const TopLevelKeyFilter& keep, std::size_t& structure) {
    return readJSONRecords<Record>(text, keep, &structure);
}

// For the commands whose message is worthless without its payload.
template <class Case, class Record, class ReadText = decltype(&readWhole<Record>),
          class FromTree = decltype(&decodeWhole<Record>)>
std::optional<GTandrelMessage> decodeRequired(std::string_view command, std::span<const std::uint8_t> payload,
                                              GTandrelCoder coder, CommandBounds bounds,
                                              const TopLevelKeyFilter& keep, RepeatedLines* failures,
                                              PayloadWork* work, const ReadText& readText = readWhole<Record>,
                                              const FromTree& fromTree = decodeWhole<Record>) {
    try {
        return decodeWithinBudget<Case, Record>(payload, coder, bounds, keep, work, readText, fromTree);
    } catch (const std::exception& error) {
        logDecodeFailure(failures, "Error processing " + std::string(command) + ": " + error.what());
        return std::nullopt;
    }
}

// For the commands that still mean something without their payload.
template <class Case, class Record>
GTandrelMessage decodeOptional(std::span<const std::uint8_t> payload, GTandrelCoder coder,
                               PayloadWork* work) {
    try {
        return decodeWithinBudget<Case, Record>(payload, coder, noticeBounds, {}, work, readWhole<Record>,
                                                decodeWhole<Record>);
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

// Whether a group read whole names one of the receiving screens: what mayAddress says of a
// well-formed group.
bool addresses(const GMultiScreenState& group, const ReceivingScreens& screens) {
    auto mine = group.ids.find(screens.node);
    return mine != group.ids.end() &&
           std::any_of(mine->second.begin(), mine->second.end(),
                       [&](const auto& player) { return screens.players.contains(player); });
}

// Reads one group of a "set-state" (its two fields). Controllers write its screens before its state: once
// those name none of the receiving screens, the state is skipped unread (charged as its tree would be), as
// the tree decoder skips such a group. Whatever a controller does not write (a key given twice, a value that
// is no dictionary, a key missing) fails the reading, and the tree decides.
class GroupFrame final : public EventFrame {
public:
    GroupFrame(EventReader& reader, GMultiScreenState& group, const ReceivingScreens& screens)
        : EventFrame(reader), group_(group), screens_(screens) {}
    void key(std::string& key) override {
        reading_ = key == "ids" ? &idsGiven_ : key == "state" ? &stateGiven_ : nullptr;
        if (!reading_) {
            reader_.skipNextValue();
            return;
        }
        if (*reading_ || stateSkipped_)
            throw CodingError("A group gives a key twice.");
        if (reading_ == &stateGiven_ && idsGiven_ && !addresses(group_, screens_)) {
            reader_.skipNextValue();
            stateSkipped_ = true;
        }
    }
    void scalar(Json&&) override { throw CodingError("A group's screens or state is no dictionary."); }
    EventFrame* open(ContainerKind kind) override {
        *reading_ = true;
        if (reading_ == &idsGiven_)
            return openFrameFor(group_.ids, kind, reader_);
        return openFrameFor(group_.state, kind, reader_);
    }
    bool close(ContainerKind) override {
        if (!idsGiven_ || !(stateGiven_ || stateSkipped_))
            throw CodingError("A group lacks its screens or its state.");
        if (!stateSkipped_)
            reader_.chargeRecords(sizeof(GMultiScreenState));
        return true;
    }

private:
    GMultiScreenState& group_;
    const ReceivingScreens& screens_;
    bool idsGiven_ = false;
    bool stateGiven_ = false;
    bool stateSkipped_ = false;
    bool* reading_ = nullptr;
};

// Reads the groups of a "set-state" and keeps those that name one of the receiving screens; what
// the others' records were charged counts as structure, since the message does not hold them.
class AddressedGroupsFrame final : public EventFrame {
public:
    AddressedGroupsFrame(EventReader& reader, std::vector<GMultiScreenState>& groups,
                         const ReceivingScreens& screens, std::size_t& dropped)
        : EventFrame(reader), groups_(groups), screens_(screens), dropped_(dropped) {}
    void scalar(Json&& value) override { throwTypeMismatch("a keyed record", value); }
    EventFrame* open(ContainerKind kind) override {
        if (kind != ContainerKind::object)
            refuseOtherContainer(kind);
        recordsBefore_ = recordsCharged();
        return reader_.make<GroupFrame>(waiting_.emplace_back(), screens_);
    }
    void childEnded() override {
        if (addresses(waiting_.back(), screens_))
            return;
        waiting_.pop_back();
        dropped_ += recordsCharged() - recordsBefore_;
    }
    bool close(ContainerKind) override {
        groups_.reserve(waiting_.size());
        for (GMultiScreenState& group : waiting_)
            groups_.push_back(std::move(group));
        return true;
    }

private:
    std::size_t recordsCharged() const { return reader_.budgetCharged() - reader_.charged(); }
    std::vector<GMultiScreenState>& groups_;
    const ReceivingScreens& screens_;
    std::size_t& dropped_;
    std::deque<GMultiScreenState> waiting_; // moving a group may throw, so growing a list would copy
    std::size_t recordsBefore_ = 0;
};

class AddressedGroupsRoot final : public EventFrame {
public:
    AddressedGroupsRoot(EventReader& reader, std::vector<GMultiScreenState>& groups,
                        const ReceivingScreens& screens, std::size_t& dropped)
        : EventFrame(reader), groups_(groups), screens_(screens), dropped_(dropped) {}
    void scalar(Json&& value) override { throwTypeMismatch("a list", value); }
    EventFrame* open(ContainerKind kind) override {
        if (kind == ContainerKind::object)
            refuseOtherContainer(kind);
        return reader_.make<AddressedGroupsFrame>(groups_, screens_, dropped_);
    }
    bool close(ContainerKind) override { return true; }

private:
    std::vector<GMultiScreenState>& groups_;
    const ReceivingScreens& screens_;
    std::size_t& dropped_;
};

std::vector<GMultiScreenState> readGroupsFor(std::string_view text, const ReceivingScreens* screens,
                                             std::size_t& structure) {
    if (!screens)
        return readJSONRecords<std::vector<GMultiScreenState>>(text, {}, &structure);
    std::vector<GMultiScreenState> groups;
    std::size_t dropped = 0;
    const TopLevelKeyFilter everyEntry;
    EventReader reader(everyEntry);
    AddressedGroupsRoot root(reader, groups, *screens, dropped);
    reader.read(text, root);
    structure = reader.charged() + dropped;
    return groups;
}

} // namespace

void logDecodeFailure(RepeatedLines* failures, std::string line) {
    if (!failures) {
        logTopic(Topic::gtandrelReceive, line);
        return;
    }
    for (const std::string& text : failures->take(std::move(line)))
        logTopic(Topic::gtandrelReceive, text);
}

Bytes datagramBytes(std::string_view command, GTandrelCoder coder, std::span<const std::uint8_t> payload) {
    Bytes datagram(datagramMagic.size() + command.size() + 2 + payload.size());
    auto out = std::copy(datagramMagic.begin(), datagramMagic.end(), datagram.begin());
    *out++ = static_cast<std::uint8_t>(marker(coder));
    out = std::copy(command.begin(), command.end(), out);
    *out++ = ' ';
    std::copy(payload.begin(), payload.end(), out);
    return datagram;
}

std::optional<DatagramParts> splitDatagram(std::span<const std::uint8_t> datagram) {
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
    return DatagramParts{command, *coder, rest.subspan(command.size() + 1)};
}

bool carriesStates(std::string_view command) {
    return command == gtandrelCommand::stateUpdate || command == gtandrelCommand::setState;
}

std::optional<GTandrelMessage> parseDatagram(std::span<const std::uint8_t> datagram,
                                             const ReceivingScreens* screens, RepeatedLines* failures,
                                             PayloadWork* work) {
    auto parts = splitDatagram(datagram);
    if (!parts)
        return std::nullopt;
    return makeMessage(parts->command, parts->payload, parts->coder, screens, failures, work);
}

std::optional<GTandrelMessage> makeMessage(std::string_view command, std::span<const std::uint8_t> payload,
                                           GTandrelCoder coder, const ReceivingScreens* screens,
                                           RepeatedLines* failures, PayloadWork* work) {
    using Message = GTandrelMessage;
    if (command == gtandrelCommand::ann)
        return decodeRequired<Message::Ann, GNodeInfo>(command, payload, coder, noticeBounds, {}, failures,
                                                       work);
    if (command == gtandrelCommand::scan)
        return decodeOptional<Message::Scan, GScanInfo>(payload, coder, work);
    if (command == gtandrelCommand::stateUpdate)
        return decodeRequired<Message::StateUpdate, ScreenStates>(command, payload, coder, stateBounds,
                                                                  receivingPlayers(screens), failures, work);
    if (command == gtandrelCommand::setState)
        return decodeRequired<Message::SetState, std::vector<GMultiScreenState>>(
            command, payload, coder, stateBounds, {}, failures, work,
            [screens](std::string_view text, const TopLevelKeyFilter&, std::size_t& structure) {
                return readGroupsFor(text, screens, structure);
            },
            [screens](const Json& tree) { return decodeGroupsFor(tree, screens); });
    if (command == gtandrelCommand::sub)
        return decodeOptional<Message::Sub, GSubInfo>(payload, coder, work);
    return std::nullopt;
}

} // namespace tandrel
