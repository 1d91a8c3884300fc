/*
 * Keeps settings in a JSON file through a QSettings format whose values are JSON texts, with one
 * worker thread doing all file access. The worker reads the file once at start, which the
 * constructor waits for within readWait, and then writes batches of pending changes. Callers read
 * and change an in-memory copy and only queue writes, so a slow volume holds them up only during
 * those bounded waits. The destructor asks the worker to end after its last batch, waits up to
 * endWait, then retires it; the shared Writes stays alive for a worker that outlasts the storage.
 */
#include "settings/SettingsFileStorage.h"
#include "model/foundation/coding/Coding.h"

#include "model/foundation/SystemLog.h"

#include <QIODevice>
#include <QSettings>
#include <QStandardPaths>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

namespace tandrel {

namespace {

// QSettings holds each value as its JSON text; the file holds one JSON object.
bool readJsonSettings(QIODevice& device, QSettings::SettingsMap& map) {
    QByteArray bytes = device.readAll();
    // An empty or blank file reads as no settings, not as a format error.
    if (bytes.trimmed().isEmpty())
        return true;
    Json document = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return false;
    // For example, the number 5 is kept as "5" and the string abc as "\"abc\"".
    for (const auto& [key, value] : document.items())
        map.insert(QString::fromStdString(key), QString::fromStdString(value.dump()));
    return true;
}

bool writeJsonSettings(QIODevice& device, const QSettings::SettingsMap& map) {
    Json document = Json::object();
    for (auto entry = map.begin(); entry != map.end(); ++entry) {
        std::string text = entry.value().toString().toStdString();
        Json value = Json::parse(text, nullptr, false);
        // Text that does not parse as JSON is written as a JSON string.
        document[entry.key().toStdString()] = value.is_discarded() ? Json(text) : value;
    }
    std::string text = document.dump(2) + "\n";
    // Succeeds only when every byte was written.
    return device.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

QSettings::Format jsonFormat() {
    // Registered once, on first use; initialisation of a function-local static is thread-safe.
    static const QSettings::Format format =
        QSettings::registerFormat("json", readJsonSettings, writeJsonSettings);
    return format;
}

QString qtPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The values the file holds; none set aside when it is not a settings file.
std::map<std::string, Json> readSettingsFile(const std::filesystem::path& file) {
    std::map<std::string, Json> values;
    auto settings = std::make_unique<QSettings>(qtPath(file), jsonFormat());
    settings->sync();
    if (settings->status() == QSettings::FormatError) {
        settings.reset();
        std::filesystem::path aside = file;
        // For example, player.json is set aside as player.json.corrupt.
        aside += ".corrupt";
        std::error_code error;
        std::filesystem::rename(file, aside, error);
        systemLog("*** WARNING settings: " + file.string() + " is not a settings file; " +
                  (error ? "it could not be set aside (" + error.message() + ")"
                         : "it was kept as " + aside.string()) +
                  " and the defaults are used");
        if (error)
            std::filesystem::remove(file, error);
        return values;
    }
    for (const QString& key : settings->allKeys()) {
        const std::string text = settings->value(key).toString().toStdString();
        Json value = Json::parse(text, nullptr, false);
        // Values whose text is not JSON are kept as strings.
        values.emplace(key.toStdString(), value.is_discarded() ? Json(text) : std::move(value));
    }
    return values;
}

} // namespace

// What the storage and its worker share: the values read (once `read`), the changes not written
// yet, by key, and whether the writer is asked to end or has ended.
struct SettingsFileStorage::Writes {
    std::mutex mutex;
    std::condition_variable changed;
    bool read = false;
    std::map<std::string, Json> values;
    std::map<std::string, std::optional<Json>> pending;
    bool ending = false;
    bool ended = false;

    void run(const std::filesystem::path& file) {
        // Read before taking the lock, so a slow volume does not hold up callers that queue
        // writes.
        auto readValues = readSettingsFile(file);
        std::unique_lock lock(mutex);
        values = std::move(readValues);
        read = true;
        changed.notify_all();
        for (;;) {
            // Wakes for pending changes or for the request to end. Ending with nothing pending
            // breaks out, while changes still pending at the end are written first.
            changed.wait(lock, [this] { return ending || !pending.empty(); });
            if (pending.empty())
                break;
            // The whole batch is taken and the lock dropped during the file work, so changes made
            // meanwhile wait for the next pass.
            const auto changes = std::exchange(pending, {});
            lock.unlock();
            QSettings settings(qtPath(file), jsonFormat());
            for (const auto& [key, value] : changes) {
                // A value is stored as its JSON text; none removes the key.
                if (value)
                    settings.setValue(QString::fromStdString(key), QString::fromStdString(value->dump()));
                else
                    settings.remove(QString::fromStdString(key));
            }
            settings.sync();
            if (settings.status() != QSettings::NoError)
                systemLog("*** WARNING settings: " + file.string() + " could not be written");
            lock.lock();
        }
        // Set under the lock, which is what the destructor waits for.
        ended = true;
        changed.notify_all();
    }
};

SettingsFileStorage::SettingsFileStorage(std::filesystem::path file, std::chrono::milliseconds endWait,
                                         std::chrono::milliseconds readWait)
    : file_(std::move(file)), endWait_(endWait), writes_(std::make_shared<Writes>()) {
    // The worker holds its own share of Writes and a copy of the path, so it can keep running
    // after the storage is destroyed.
    writer_ = WorkerThread("settings", [writes = writes_, file = file_] { writes->run(file); });
    // values_ stays empty when the read does not finish in time; a read that completes later is
    // never taken.
    takeRead(readWait);
}

SettingsFileStorage::~SettingsFileStorage() {
    std::unique_lock lock(writes_->mutex);
    writes_->ending = true;
    writes_->changed.notify_all();
    // A timeout leaves the worker running with its pending changes.
    if (!writes_->changed.wait_for(lock, endWait_, [this] { return writes_->ended; }))
        systemLog("*** WARNING settings: " + file_.string() + " could not be written within " +
                  std::to_string(endWait_.count()) +
                  " ms: its volume does not answer, and the last changes may be lost");
    lock.unlock();
    // The worker is handed over together with the shared state it uses.
    retireWorker(std::move(writer_), writes_);
}

void SettingsFileStorage::takeRead(std::chrono::milliseconds readWait) {
    std::unique_lock lock(writes_->mutex);
    if (writes_->changed.wait_for(lock, readWait, [this] { return writes_->read; })) {
        values_ = std::move(writes_->values);
        return;
    }
    systemLog("*** WARNING settings: " + file_.string() + " could not be read within " +
              std::to_string(readWait.count()) +
              " ms: its volume does not answer, and the defaults are used until the next start");
}

std::optional<Json> SettingsFileStorage::value(const std::string& key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? std::nullopt : std::optional(found->second);
}

std::map<std::string, Json> SettingsFileStorage::values() const {
    return values_;
}

void SettingsFileStorage::setValue(const std::string& key, const Json& value) {
    // The in-memory copy changes at once; the file follows when the worker gets to it.
    values_[key] = value;
    write(key, value);
}

void SettingsFileStorage::removeValue(const std::string& key) {
    values_.erase(key);
    write(key, std::nullopt);
}

void SettingsFileStorage::write(const std::string& key, std::optional<Json> value) {
    {
        std::lock_guard lock(writes_->mutex);
        // Changes coalesce by key: setting and then removing a key before the worker runs writes
        // only the removal.
        writes_->pending[key] = std::move(value);
    }
    // Notified after the lock is released, so the woken worker need not wait for it.
    writes_->changed.notify_all();
}

std::filesystem::path defaultSettingsFile(std::string_view applicationName) {
    std::filesystem::path folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    // The generic config location, then a Tandrel folder, then the application's name with .json,
    // e.g. player.json.
    return folder / "Tandrel" / (std::string(applicationName) + ".json");
}

} // namespace tandrel
