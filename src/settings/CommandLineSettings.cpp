/*
 * Turns "-key value" argument pairs into typed JSON overrides and installs them, with a
 * settings-file storage, into UserDefaults. Also reads port settings, keeping only values within
 * range.
 */
#include "settings/CommandLineSettings.h"
#include "model/foundation/coding/Coding.h"

#include "model/foundation/UserDefaults.h"
#include "settings/SettingsFileStorage.h"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace tandrel {

namespace {

bool isKeyArgument(const std::string& argument) {
    // The letter after the dash keeps "-5" and "--flag" from being keys.
    return argument.size() > 1 && argument[0] == '-' && std::isalpha(static_cast<unsigned char>(argument[1]));
}

} // namespace

Json commandLineValue(std::string_view text) {
    if (text == "YES" || text == "true")
        return true;
    if (text == "NO" || text == "false")
        return false;
    std::int64_t integer = 0;
    const char* end = text.data() + text.size();
    // An integer must use the whole text: "42" becomes 42, while "12abc" falls through to text.
    if (auto [at, error] = std::from_chars(text.data(), end, integer); error == std::errc() && at == end)
        return integer;
    double number = 0;
    // Only text starting with a digit, a dot, or a minus followed by more is tried as a decimal.
    // So "-3.5" is -3.5 and "1e3" is 1000.0, while "inf", "+5" and "-" stay text.
    bool startsNumeric = !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) ||
                                           text[0] == '.' || (text[0] == '-' && text.size() > 1));
    if (auto [at, error] = std::from_chars(text.data(), end, number);
        startsNumeric && error == std::errc() && at == end)
        return number;
    return Json(std::string(text));
}

std::map<std::string, Json> commandLineSettings(std::span<const std::string> arguments) {
    std::map<std::string, Json> settings;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        // A key given as the last argument has no value and is skipped. The next argument is taken
        // as the value even if it looks like a key, so "-a -b 1" sets a to the text "-b".
        if (!isKeyArgument(arguments[index]) || index + 1 == arguments.size())
            continue;
        settings[arguments[index].substr(1)] = commandLineValue(arguments[index + 1]);
        // Skips the value just used; a key given twice keeps its last value.
        ++index;
    }
    return settings;
}

void useSettings(UserDefaults& defaults, const std::filesystem::path& file,
                 std::span<const std::string> arguments) {
    defaults.replaceStorage(std::make_unique<SettingsFileStorage>(file));
    defaults.setOverrides(commandLineSettings(arguments));
}

SettingsFileEnd::~SettingsFileEnd() {
    // Swapping in an empty in-memory storage is what ends the use of the file storage.
    defaults_.replaceStorage(std::make_unique<InMemoryUserDefaultsStorage>());
}

std::uint16_t portSetting(const UserDefaults& defaults, const std::string& key, std::uint16_t fallback) {
    auto value = defaults.integerForKey(key);
    // Zero, negatives and values from 65536 up, e.g. 70000, give the fallback.
    return value > 0 && value < 65536 ? std::uint16_t(value) : fallback;
}

} // namespace tandrel
