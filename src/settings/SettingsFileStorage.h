#pragma once
// Stored settings in a JSON file (one object, key to value, types kept), read and written through
// QSettings, which locks the file against other processes and replaces it atomically. The file is
// read once, when the storage is made, on the storage's worker: the start waits for it at most its
// read bound, then goes on with the registered defaults and says so in the log (a read that comes
// later is not taken). The file keeps what it holds then, as each write changes only the keys it
// names. From then on the values answer from memory, and each change
// is written at once on a worker of the storage's own, never on the thread that made it: a home on a
// volume that does not answer (a share gone away) holds up no window. Changes made while a write is
// under way go out together in the next one. The end waits for the writes under way at most its
// bound, and says in the log when it left them. A file that does not read as a JSON object is set
// aside as "<file>.corrupt" with a logged warning, and the settings start empty, so the registered
// defaults answer.
#include "model/foundation/RetiredWorkers.h"
#include "model/foundation/UserDefaults.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

namespace tandrel {

class SettingsFileStorage final : public UserDefaultsStorage {
public:
    static constexpr std::chrono::milliseconds defaultEndWait{2000};
    static constexpr std::chrono::milliseconds defaultReadWait{3000};
    explicit SettingsFileStorage(std::filesystem::path file,
                                 std::chrono::milliseconds endWait = defaultEndWait,
                                 std::chrono::milliseconds readWait = defaultReadWait);
    // Waits for the writes under way at most endWait; a writer still held up then is let go (see
    // RetiredWorkers.h), so a program ends its settings while its retired workers are still joined.
    ~SettingsFileStorage() override;

    const std::filesystem::path& file() const { return file_; }

    std::optional<Json> value(const std::string& key) const override;
    std::map<std::string, Json> values() const override;
    void setValue(const std::string& key, const Json& value) override;
    void removeValue(const std::string& key) override;

private:
    struct Writes;
    // Waits for the worker's read at most `readWait` and takes its values.
    void takeRead(std::chrono::milliseconds readWait);
    // Hands the change of `key` (none: removed) to the writer.
    void write(const std::string& key, std::optional<Json> value);

    std::filesystem::path file_;
    std::chrono::milliseconds endWait_;
    std::map<std::string, Json> values_;
    std::shared_ptr<Writes> writes_;
    WorkerThread writer_;
};

// "<user's configuration folder>/Tandrel/<application>.json" (XDG_CONFIG_HOME is honoured).
std::filesystem::path defaultSettingsFile(std::string_view applicationName);

} // namespace tandrel
