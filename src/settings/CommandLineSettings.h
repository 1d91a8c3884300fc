#pragma once
// Per-run settings from the command line: every "-key value" pair overrides the stored value of
// "key" for this run (UserDefaults::setOverrides), e.g. "-remoteControlEnabled YES". Values read as
// a Boolean (YES, NO, true, false), an integer, a decimal number, or else the text as given.
#include "model/foundation/coding/Json.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace tandrel {

class UserDefaults;

// The pairs among the arguments after the program name. An argument that begins with a single "-"
// and a letter is a key when another argument follows; anything else (document paths, "--flags")
// is passed over.
std::map<std::string, Json> commandLineSettings(std::span<const std::string> arguments);
Json commandLineValue(std::string_view text);

// A port number setting (tests move the programs' servers off their well-known ports): `fallback`
// when it is not set or not a port.
std::uint16_t portSetting(const UserDefaults& defaults, const std::string& key, std::uint16_t fallback);

// Plugs the settings file and the command line's overrides into `defaults`.
void useSettings(UserDefaults& defaults, const std::filesystem::path& file,
                 std::span<const std::string> arguments);

// Ends the use of the settings file in `defaults` as it goes, leaving them in memory and empty: the
// file's writes under way are waited for within their bound, and one held up is let go to the
// program's retired workers, which must outlive this (see SettingsFileStorage.h).
class SettingsFileEnd {
public:
    explicit SettingsFileEnd(UserDefaults& defaults) : defaults_(defaults) {}
    ~SettingsFileEnd();
    SettingsFileEnd(const SettingsFileEnd&) = delete;
    SettingsFileEnd& operator=(const SettingsFileEnd&) = delete;

private:
    UserDefaults& defaults_;
};

} // namespace tandrel
