#pragma once
// Which edition this binary is, plus the program and host facts several subsystems report (names,
// version and build texts, the OS version, the hardware model). Each program defines
// `Lorvane::thisBuild`; values are worked out once, on first use, and then kept, so any thread may
// ask.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tandrel::Lorvane {

enum class SKU : std::uint8_t { tandrel, player, playerBeta };

// Exactly "QLP-TANDREL", "QLP-PLAY" or "QLP-PLAY-BETA"; any other text (other case included) is none.
std::optional<SKU> skuFromIdentifier(std::string_view identifier);
std::string_view identifier(SKU sku);
// The case name, as the edition prints in text: "tandrel", "player", "playerBeta".
std::string_view caseName(SKU sku);
std::string_view displayName(SKU sku);
// The display name, with "Lorvane " before it for the player editions.
std::string productName(SKU sku);
// 2 for the controller edition, else 0.
int role(SKU sku);
// The display name in capitals by the English case rules.
std::string displayNameUppercased(SKU sku);

// What a program is built as: its edition and its version entries (none when the build set none).
struct Build {
    SKU sku;
    std::optional<std::string> shortVersion;
    std::optional<std::string> buildNumber;
};
// Defined once by each program.
extern const Build thisBuild;

SKU sku();
int editionRole();
const std::string& displayName();
const std::string& productName();
// The display name in capitals by the English case rules.
const std::string& displayNameUppercased();
// The build's entries, "?" where the build set none.
const std::string& version();
const std::string& build();
const std::string& osVersion();
const std::optional<std::string>& hardwareModelName();

// "Version 1.2 (345)".
std::string versionLine();

// Pure pieces of the values above.
std::string entryText(const std::optional<std::string>& entry);
// major.minor, and .patch only when the patch is not 0.
std::string osVersionText(int major, int minor, int patch);
// The model name from the bytes of the host's product-name entry: its last byte (a terminating
// zero or newline) dropped, invalid UTF-8 replaced; none when the entry is absent.
std::optional<std::string> modelNameFromEntry(const std::optional<std::string>& bytes);

} // namespace tandrel::Lorvane
