#pragma once
// The settings the application registers at every launch and the rules by which it reads them.
#include "model/foundation/coding/Json.h"

#include <cstdint>
#include <map>
#include <string>

namespace tandrel {

class UserDefaults;

inline constexpr const char* showWelcomeAtLaunchKey = "ShowWelcomeAtLaunch";
inline constexpr const char* fileTransferConcurrencyKey = "FileTransferConcurrency";
inline constexpr const char* appAppearanceKey = "AppAppearance";
inline constexpr const char* preferenceTabIndexKey = "PreferenceTabIndex";

// The thirteen registered values (the welcome window, file transfers, the remote page, the
// diagnostic overlays and the four inspector sections that start open).
std::map<std::string, Json> applicationDefaults();
void registerApplicationDefaults(UserDefaults& defaults);

enum class Appearance { system, light, dark };
// 1 light, 2 dark, anything else (unset included) the system's.
Appearance appearanceSetting(std::int64_t stored);

} // namespace tandrel
