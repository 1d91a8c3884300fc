#pragma once
// The gamma tool's documents: a property list with only the gamma side of a scene (its presets,
// and its groups and screens with their network identities, names, curves, saved curves and
// content mode). Exchanged with a separate calibration tool, so its reading never fails: values of
// the wrong type count as missing, and entries that cannot be matched to a screen are skipped.
#include "document/SceneCodingData.h"
#include "model/foundation/coding/Json.h"

#include <optional>

namespace tandrel {

inline constexpr std::int64_t gammaToolFormatVersion = 1;

// A preset: "name" and the curve's dictionary under "gamma". Reading always yields a preset.
Json gammaToolPropertyList(const SavedGammaCurve& preset);
SavedGammaCurve savedGammaCurveFromGammaToolPropertyList(const Json& dictionary);

// The gamma side of a group's or screen's record. Reading yields none without a usable
// "networkIdentifier"; every field the tool does not know stays absent.
Json gammaToolPropertyList(const PlayerData& record);
std::optional<PlayerData> playerDataFromGammaToolPropertyList(const Json& dictionary);

// The whole file for a scene's record: format version 1, the presets, one dictionary per group and
// one per screen (group after group) naming its group. Cues and compositions are not exported.
Json gammaToolPropertyList(const SceneCodingData& scene);

// What importing a file puts into a scene: its format version, presets and usable groups and
// screens, and no cues. A file without a usable group gets one default group (new identifier,
// neutral curve, no presets); a screen joins the group it names, else the first group.
SceneCodingData sceneCodingDataFromGammaToolPropertyList(const Json& dictionary);

} // namespace tandrel
