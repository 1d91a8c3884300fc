/*
 * Converts between the scene's coding records and the gamma tool's JSON property list in both
 * directions. Writers emit only the fields that are set; readers go through the entry helpers,
 * which treat a non-dictionary container or a value of the wrong type as missing, so a malformed
 * file never makes them throw. Importing a whole file reads presets, then groups, then screens,
 * attaching each screen to a group by the identifier it names; groups and screens keep separate
 * sets of seen identifiers.
 */
#include "document/GammaToolPropertyList.h"
#include "model/foundation/coding/Coding.h"

#include "model/UuidString.h"

#include <set>

namespace tandrel {

namespace {

// Static, so helpers can hand back a reference that outlives the call.
const Json& emptyDictionary() {
    static const Json empty = Json::object();
    return empty;
}

// Null both when the container is not an object and when the key is absent; callers still check
// the value's type themselves.
const Json* entry(const Json& dictionary, const char* key) {
    if (!dictionary.is_object())
        return nullptr;
    auto found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : &*found;
}

std::optional<std::string> stringEntry(const Json& dictionary, const char* key) {
    const Json* value = entry(dictionary, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

// Elements of a list entry; none when the entry is missing or not a list.
const Json& listEntry(const Json& dictionary, const char* key) {
    // Returning the static empty array lets callers loop over the result without a missing-entry
    // case.
    static const Json empty = Json::array();
    const Json* value = entry(dictionary, key);
    return value && value->is_array() ? *value : empty;
}

// A list element that is not a dictionary reads as an empty one.
const Json& asDictionary(const Json& element) {
    return element.is_object() ? element : emptyDictionary();
}

// Every element yields a preset, a non-dictionary one included: it is read as an empty dictionary,
// giving the name "".
std::vector<SavedGammaCurve> presetsEntry(const Json& dictionary, const char* key) {
    std::vector<SavedGammaCurve> presets;
    for (const Json& element : listEntry(dictionary, key))
        presets.push_back(savedGammaCurveFromGammaToolPropertyList(element));
    return presets;
}

// The model finds items by identifier: a repeated one is dropped, and the item made from the
// record gets a new one.
void dropRepeatedIdentifier(PlayerData& record, std::set<std::string>& seen) {
    // insert reports false for a name already seen, so for groups "A", "A" the first keeps "A" and
    // the second loses its identifier.
    if (record.identifier && !seen.insert(*record.identifier).second)
        record.identifier.reset();
}

Json presetList(const std::vector<SavedGammaCurve>& presets) {
    Json list = Json::array();
    for (const auto& preset : presets)
        list.push_back(gammaToolPropertyList(preset));
    return list;
}

} // namespace

Json gammaToolPropertyList(const SavedGammaCurve& preset) {
    return {{"name", preset.name}, {"gamma", preset.gamma.propertyList()}};
}

SavedGammaCurve savedGammaCurveFromGammaToolPropertyList(const Json& element) {
    const Json& dictionary = asDictionary(element);
    // A "gamma" that is missing or not a dictionary reads as an empty dictionary.
    const Json* gamma = entry(dictionary, "gamma");
    return {stringEntry(dictionary, "name").value_or(""),
            GammaCurve::fromPropertyList(gamma && gamma->is_object() ? *gamma : emptyDictionary())};
}

Json gammaToolPropertyList(const PlayerData& record) {
    Json dictionary = Json::object();
    // Unset optionals write no key at all, so reading back gives them absent again rather than as
    // empty strings.
    auto put = [&](const char* key, const std::optional<std::string>& value) {
        if (value)
            dictionary[key] = *value;
    };
    put("identifier", record.identifier);
    put("networkIdentifier", record.networkIdentifier);
    put("remoteIdentifier", record.remoteIdentifier);
    put("name", record.name);
    // The curve is written every time, even when no other field is set.
    dictionary["gamma"] = record.gamma.propertyList();
    if (record.content)
        dictionary["content"] = std::string(rawValue(*record.content));
    if (record.saves)
        dictionary["saves"] = presetList(*record.saves);
    if (record.gammaPresets)
        dictionary["gammaPresets"] = presetList(*record.gammaPresets);
    return dictionary;
}

std::optional<PlayerData> playerDataFromGammaToolPropertyList(const Json& element) {
    const Json& dictionary = asDictionary(element);
    // A record without a string "networkIdentifier" yields nothing, and the importer skips it.
    auto networkIdentifier = stringEntry(dictionary, "networkIdentifier");
    if (!networkIdentifier)
        return std::nullopt;
    PlayerData record;
    record.identifier = stringEntry(dictionary, "identifier");
    record.networkIdentifier = networkIdentifier;
    // For {"networkIdentifier": "n1"} the remote identifier also becomes "n1".
    record.remoteIdentifier = stringEntry(dictionary, "remoteIdentifier").value_or(*networkIdentifier);
    record.name = stringEntry(dictionary, "name").value_or("");
    const Json* gamma = entry(dictionary, "gamma");
    record.gamma = GammaCurve::fromPropertyList(gamma && gamma->is_object() ? *gamma : emptyDictionary());
    auto content = stringEntry(dictionary, "content");
    // A missing content string or one enumFromRaw does not know falls back to transparent.
    record.content =
        (content ? enumFromRaw<ContentMode>(*content) : std::nullopt).value_or(ContentMode::transparent);
    // Reading always sets both lists, possibly empty, while writing omits unset ones, so a round
    // trip turns absent lists into empty ones.
    record.saves = presetsEntry(dictionary, "saves");
    record.gammaPresets = presetsEntry(dictionary, "gammaPresets");
    return record;
}

Json gammaToolPropertyList(const SceneCodingData& scene) {
    Json groups = Json::array();
    Json screens = Json::array();
    if (scene.groups) {
        for (const auto& group : *scene.groups) {
            // Each group's entry goes in before its screens; a screen gets a "group" key only when
            // its group has an identifier.
            groups.push_back(gammaToolPropertyList(group.group));
            for (const auto& screen : group.screens) {
                Json dictionary = gammaToolPropertyList(screen);
                if (group.group.identifier)
                    dictionary["group"] = *group.group.identifier;
                screens.push_back(std::move(dictionary));
            }
        }
    }
    // "gammaPresets" is always written, as an empty list when the scene has none.
    return {{"formatVersion", gammaToolFormatVersion},
            {"gammaPresets", presetList(scene.gammaPresets.value_or(std::vector<SavedGammaCurve>{}))},
            {"groups", std::move(groups)},
            {"screens", std::move(screens)}};
}

SceneCodingData sceneCodingDataFromGammaToolPropertyList(const Json& dictionary) {
    SceneCodingData scene;
    const Json* version = entry(dictionary, "formatVersion");
    // A missing or non-integer version reads as 0.
    scene.formatVersion = version && version->is_number_integer() ? version->get<std::int64_t>() : 0;
    scene.gammaPresets = presetsEntry(dictionary, "gammaPresets");
    scene.cues.emplace(); // importing removes every cue

    std::vector<SceneGroupCodingData> groups;
    std::set<std::string> groupIdentifiers;
    for (const Json& element : listEntry(dictionary, "groups")) {
        // Unusable group entries are dropped before identifiers are checked for repeats.
        if (auto record = playerDataFromGammaToolPropertyList(element)) {
            dropRepeatedIdentifier(*record, groupIdentifiers);
            groups.push_back({std::move(*record), {}});
        }
    }
    // The default group gets a fresh identifier and an engaged but empty preset list, so screens
    // always have an owner.
    if (groups.empty()) {
        PlayerData record;
        record.identifier = makeUuidString();
        record.gammaPresets.emplace();
        groups.push_back({std::move(record), {}});
    }

    std::set<std::string> screenIdentifiers;
    for (const Json& element : listEntry(dictionary, "screens")) {
        auto record = playerDataFromGammaToolPropertyList(element);
        if (!record)
            continue;
        dropRepeatedIdentifier(*record, screenIdentifiers);
        // The front exists because groups was made non-empty above.
        SceneGroupCodingData* owner = &groups.front();
        // The "group" key is read from the raw element; a name that matches no group, say "Z",
        // leaves the screen with the first group.
        if (auto named = stringEntry(asDictionary(element), "group")) {
            for (auto& group : groups) {
                // A group whose identifier was dropped holds nullopt and never matches, so only
                // the first group with a repeated identifier can be named.
                if (group.group.identifier == *named) {
                    owner = &group;
                    break;
                }
            }
        }
        // The owner pointer stays valid because groups does not grow inside this loop.
        owner->screens.push_back(std::move(*record));
    }
    scene.groups = std::move(groups);
    return scene;
}

} // namespace tandrel
