/*
 * Checks one node announcement against the directory's limits before the directory admits it. The
 * checks run from cheapest to costliest, so the walk over every text of the record happens only
 * for an announcement that has already passed the guid, screen count and screen key tests. A small
 * visitor walks the record's described fields and adds up their text bytes.
 */
#include "players/DirectoryLimits.h"

#include "model/foundation/coding/CodingDeclarations.h"

#include <type_traits>
#include <vector>

namespace tandrel {
namespace {

// Adds up the bytes of every text of a record (keys of screen maps included).
struct TextBytes {
    std::size_t total = 0;

    template <class Value> void operator()(const char*, const Value& value) { add(value); }

    // Types other than strings, optional texts, string lists and screen maps add nothing. A screen
    // map adds each key and then walks that screen's own described fields with this same visitor.
    template <class Value> void add(const Value& value) {
        if constexpr (std::is_same_v<Value, std::string>) {
            total += value.size();
        } else if constexpr (IsOptional<Value>::value) {
            if (value)
                add(*value);
        } else if constexpr (std::is_same_v<Value, std::vector<std::string>>) {
            for (const auto& text : value)
                total += text.size();
        } else if constexpr (std::is_same_v<Value, IdentifierMap<GScreenInfo>>) {
            for (const auto& [key, screen] : value) {
                total += key.size();
                GScreenInfo::describe(screen, *this);
            }
        }
    }
};

} // namespace

std::optional<std::string> announcementProblem(const GNodeInfo& node, const DirectoryLimits& limits) {
    if (node.guid.empty())
        return "names no node guid";
    if (node.screens.size() > limits.screensPerNode)
        return "lists " + std::to_string(node.screens.size()) + " screens, more than " +
               std::to_string(limits.screensPerNode);
    for (const auto& entry : node.screens)
        if (entry.first.empty())
            return "lists a screen without key";
    TextBytes text;
    GNodeInfo::describe(node, text);
    // Example: with the default limit of 64 * 1024 = 65,536 bytes, a total of 65,536 passes and
    // 65,537 is refused.
    if (text.total > limits.announcementTextBytes)
        return "carries " + std::to_string(text.total) + " bytes of text, more than " +
               std::to_string(limits.announcementTextBytes);
    return std::nullopt;
}

} // namespace tandrel
