#include "settings/SettingsFileStorage.h"
#include "model/foundation/coding/Coding.h"

#include "model/foundation/SystemLog.h"

#include <QIODevice>
#include <QSettings>
#include <QStandardPaths>

#include <system_error>

namespace tandrel {

namespace {

// QSettings holds each value as its JSON text; the file holds one JSON object.
bool readJsonSettings(QIODevice& device, QSettings::SettingsMap& map) {
    QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty())
        return true;
    Json document = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return false;
    for (const auto& [key, value] : document.items())
        map.insert(QString::fromStdString(key), QString::fromStdString(value.dump()));
    return true;
}

bool writeJsonSettings(QIODevice& device, const QSettings::SettingsMap& map) {
    Json document = Json::object();
    for (auto entry = map.begin(); entry != map.end(); ++entry) {
        std::string text = entry.value().toString().toStdString();
        Json value = Json::parse(text, nullptr, false);
        document[entry.key().toStdString()] = value.is_discarded() ? Json(text) : value;
    }
    std::string text = document.dump(2) + "\n";
    return device.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

QSettings::Format jsonFormat() {
    static const QSettings::Format format =
        QSettings::registerFormat("json", readJsonSettings, writeJsonSettings);
    return format;
}

QString qtPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

SettingsFileStorage::SettingsFileStorage(std::filesystem::path file) : file_(std::move(file)) {
    open();
}

SettingsFileStorage::~SettingsFileStorage() = default;

void SettingsFileStorage::open() {
    settings_ = std::make_unique<QSettings>(qtPath(file_), jsonFormat());
    settings_->sync();
    if (settings_->status() != QSettings::FormatError)
        return;
    settings_.reset();
    std::filesystem::path aside = file_;
    aside += ".corrupt";
    std::error_code error;
    std::filesystem::rename(file_, aside, error);
    systemLog(
        "*** WARNING settings: " + file_.string() + " is not a settings file; " +
        (error ? "it could not be set aside (" + error.message() + ")" : "it was kept as " + aside.string()) +
        " and the defaults are used");
    if (error)
        std::filesystem::remove(file_, error);
    settings_ = std::make_unique<QSettings>(qtPath(file_), jsonFormat());
}

std::optional<Json> SettingsFileStorage::value(const std::string& key) const {
    QVariant stored = settings_->value(QString::fromStdString(key));
    if (!stored.isValid())
        return std::nullopt;
    std::string text = stored.toString().toStdString();
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded())
        return Json(text);
    return value;
}

std::map<std::string, Json> SettingsFileStorage::values() const {
    std::map<std::string, Json> all;
    for (const QString& key : settings_->allKeys())
        if (auto stored = value(key.toStdString()))
            all.emplace(key.toStdString(), std::move(*stored));
    return all;
}

void SettingsFileStorage::setValue(const std::string& key, const Json& value) {
    settings_->setValue(QString::fromStdString(key), QString::fromStdString(value.dump()));
    write();
}

void SettingsFileStorage::removeValue(const std::string& key) {
    settings_->remove(QString::fromStdString(key));
    write();
}

void SettingsFileStorage::write() {
    settings_->sync();
    if (settings_->status() != QSettings::NoError)
        systemLog("*** WARNING settings: " + file_.string() + " could not be written");
}

std::filesystem::path defaultSettingsFile(std::string_view applicationName) {
    std::filesystem::path folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    return folder / "Tandrel" / (std::string(applicationName) + ".json");
}

} // namespace tandrel
