#include "gateway/wire/StateLook.h"

#include "model/foundation/coding/JsonEventParser.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tandrel {
namespace {

constexpr std::string_view notForThisNode = "The state names none of this node's screens where it begins.";

// Reads JSON events until a key shows the state is for this node, which stops the reading.
class LookHandler {
public:
    LookHandler(bool groups, const ReceivingScreens& screens) : groups_(groups), screens_(screens) {}
    bool found() const { return found_; }
    // A group without its screens or its state, which its decode refuses.
    bool incompleteGroup() const { return incompleteGroup_; }

    bool null() { return value(); }
    bool boolean(bool) { return value(); }
    bool number_integer(Json::number_integer_t) { return value(); }
    bool number_unsigned(Json::number_unsigned_t) { return value(); }
    bool number_float(Json::number_float_t, const std::string&) { return value(); }
    bool string(std::string&) { return value(); }
    bool binary(Json::binary_t&) { return value(); }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(std::string& key) {
        if (!groups_ && open_.size() == 1 && screens_.players.contains(key))
            return !(found_ = true);
        if (groups_ && open_.back() == Container::ids && key == screens_.node)
            return !(found_ = true);
        const bool inGroup = open_.back() == Container::group;
        idsNext_ = inGroup && key == "ids";
        groupKeys_ |= inGroup && key == "ids" ? 1 : inGroup && key == "state" ? 2 : 0;
        return true;
    }

private:
    enum class Container { top, group, ids, other };

    bool value() {
        idsNext_ = false;
        return true;
    }
    bool open(bool object) {
        Container kind = Container::other;
        if (open_.empty()) {
            // A "state-update" is a dictionary, a "set-state" a list: any other shows nothing.
            if (object == groups_)
                return false;
            kind = Container::top;
        } else if (groups_ && object && open_.back() == Container::top) {
            kind = Container::group;
            groupKeys_ = 0;
        } else if (object && idsNext_) {
            kind = Container::ids;
        }
        idsNext_ = false;
        open_.push_back(kind);
        return true;
    }
    bool close() {
        incompleteGroup_ = incompleteGroup_ || (open_.back() == Container::group && groupKeys_ != 3);
        open_.pop_back();
        return true;
    }

    const bool groups_;
    const ReceivingScreens& screens_;
    std::vector<Container> open_;
    bool idsNext_ = false;
    unsigned groupKeys_ = 0; // of the group being read: 1 its screens, 2 its state
    bool incompleteGroup_ = false;
    bool found_ = false;
};

StateLookVerdict lookAtJson(std::string_view text, bool whole, bool groups, const ReceivingScreens& screens) {
    LookHandler handler(groups, screens);
    using Parser = json_events::EventParser<Json, LookHandler>;
    const auto outcome = Parser(text, handler).run();
    if (handler.found())
        return StateLookVerdict::forThisNode;
    return whole && outcome == Parser::Outcome::done && !handler.incompleteGroup()
               ? StateLookVerdict::forOtherNodes
               : StateLookVerdict::notShown;
}

// A binary property list keeps a dictionary's keys before its values, each object whole in the
// order it is met: an ASCII name is found as its string object. A name of other characters is stored
// in another form, and is taken as found.
// A short name with its marker, so that it is not found within other text; a long one by its bytes,
// whatever width its length is written in.
std::string asciiStringObject(std::string_view name) {
    return name.size() < 15 ? char(0x50 + name.size()) + std::string(name) : std::string(name);
}

bool namesInPropertyList(std::string_view bytes, bool groups, const ReceivingScreens& screens) {
    auto appears = [&](std::string_view name) {
        const bool ascii =
            std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        return !ascii || bytes.find(asciiStringObject(name)) != std::string_view::npos;
    };
    if (groups)
        return appears(screens.node);
    return std::ranges::any_of(screens.players, appears);
}

} // namespace

StateLookVerdict lookAtState(std::string_view command, std::span<const std::uint8_t> payload,
                             GTandrelCoder coder, const ReceivingScreens& screens) {
    auto prefix = payloadPrefix(coder, payload, stateLookBytes);
    if (!prefix)
        return StateLookVerdict::undecided;
    const std::string_view text(reinterpret_cast<const char*>(prefix->bytes.data()), prefix->bytes.size());
    const bool groups = command == gtandrelCommand::setState;
    if (!isPropertyListFamily(coder))
        return lookAtJson(text, prefix->whole, groups, screens);
    return namesInPropertyList(text, groups, screens) ? StateLookVerdict::forThisNode
                                                      : StateLookVerdict::notShown;
}

LookedAt lookAtStrangersPayload(std::string_view command, std::span<const std::uint8_t> payload,
                                GTandrelCoder coder, const ReceivingScreens* screens,
                                RepeatedLines* failures) {
    // A node without screens of its own (a controller) takes no state: what it does with a stranger's
    // is left as it was.
    if (!screens || screens->players.empty() || !carriesStates(command))
        return {};
    switch (lookAtState(command, payload, coder, *screens)) {
    case StateLookVerdict::forThisNode:
    case StateLookVerdict::undecided:
        return {};
    case StateLookVerdict::forOtherNodes:
        // Read whole: what its decode would give, still answered, and charged as any state is.
        if (command == gtandrelCommand::setState)
            return {false, GTandrelMessage{GTandrelMessage::SetState{}}, leastStateWorkBytes};
        return {false, GTandrelMessage{GTandrelMessage::StateUpdate{}}, leastStateWorkBytes};
    case StateLookVerdict::notShown:
        break;
    }
    logDecodeFailure(failures,
                     "Error processing " + std::string(command) + ": " + std::string(notForThisNode));
    return {false, std::nullopt, stateLookBytes};
}

} // namespace tandrel
