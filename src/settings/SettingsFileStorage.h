#pragma once
// Stored settings in a JSON file (one object, key to value, types kept), read and written through
// QSettings, which locks the file against other processes and replaces it atomically. Every change
// is written at once. A file that does not read as a JSON object is set aside as "<file>.corrupt"
// with a logged warning, and the settings start empty, so the registered defaults answer.
#include "model/foundation/UserDefaults.h"

#include <filesystem>
#include <memory>
#include <string_view>

class QSettings;

namespace tandrel {

class SettingsFileStorage final : public UserDefaultsStorage {
public:
    explicit SettingsFileStorage(std::filesystem::path file);
    ~SettingsFileStorage() override;

    const std::filesystem::path& file() const { return file_; }

    std::optional<Json> value(const std::string& key) const override;
    std::map<std::string, Json> values() const override;
    void setValue(const std::string& key, const Json& value) override;
    void removeValue(const std::string& key) override;

private:
    void open();
    void write();

    std::filesystem::path file_;
    std::unique_ptr<QSettings> settings_;
};

// "<user's configuration folder>/Tandrel/<application>.json" (XDG_CONFIG_HOME is honoured).
std::filesystem::path defaultSettingsFile(std::string_view applicationName);

} // namespace tandrel
