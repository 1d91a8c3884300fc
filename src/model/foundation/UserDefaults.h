#pragma once
// The user's settings: values registered at launch in memory, stored values in a pluggable
// backend (memory here and in tests; the application plugs its settings file in), per-run
// overrides (the command line's "-key value"), typed getters that read an override, else the
// stored value, else the registered one, and a change notification
// ("NSUserDefaultsDidChangeNotification", object: the defaults). A stored value of another kind
// than the registered one (a text where a number is registered) is ignored with a logged warning.
// Safe to use from any thread: the HTTP servers read settings on their request threads. A stored
// value once read is kept in memory, so that such reads never wait while a change is written out.
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/ScopedObserver.h"
// Settings are JSON values: only the tree's name is declared here, so that headers which hold a
// reference to the settings need not parse the JSON library. Files that pass or read values
// (set("Key", true), registerDefaults) include model/foundation/coding/Coding.h.
#include "model/foundation/coding/Json.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tandrel {

// Where stored values live. Calls are serialised by the owning UserDefaults, and a setting is read
// from here at most once while the storage is in place (later reads take the value kept in memory).
class UserDefaultsStorage {
public:
    virtual ~UserDefaultsStorage() = default;
    virtual std::optional<Json> value(const std::string& key) const = 0;
    // Every stored value, by key.
    virtual std::map<std::string, Json> values() const = 0;
    virtual void setValue(const std::string& key, const Json& value) = 0;
    virtual void removeValue(const std::string& key) = 0;
};

class InMemoryUserDefaultsStorage final : public UserDefaultsStorage {
public:
    InMemoryUserDefaultsStorage();
    ~InMemoryUserDefaultsStorage() override;
    std::optional<Json> value(const std::string& key) const override;
    std::map<std::string, Json> values() const override;
    void setValue(const std::string& key, const Json& value) override;
    void removeValue(const std::string& key) override;

private:
    std::map<std::string, Json> values_;
};

class UserDefaults {
public:
    static constexpr std::string_view didChangeNotification = "NSUserDefaultsDidChangeNotification";

    // Changes are announced on `center`.
    explicit UserDefaults(
        std::unique_ptr<UserDefaultsStorage> storage = std::make_unique<InMemoryUserDefaultsStorage>(),
        NotificationCenter& center = NotificationCenter::defaultCenter());
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The process-wide settings; in memory until the application replaces the storage.
    static UserDefaults& standard();
    void replaceStorage(std::unique_ptr<UserDefaultsStorage> storage);

    // Registered values answer keys that have no stored value; registering replaces earlier
    // registrations of the same keys and stores nothing.
    void registerDefaults(const std::map<std::string, Json>& defaults);

    // Values that answer before the stored ones for the rest of the run; never written, and kept
    // through set and remove. Replaces earlier overrides.
    void setOverrides(std::map<std::string, Json> overrides);

    // The override, else the stored value, else the registered one.
    std::optional<Json> object(const std::string& key) const;
    // Numbers and texts convert as the settings panes expect: a Boolean reads as 0 or 1, a text
    // as the number it starts with; anything else (or nothing) reads as 0 or false.
    bool boolForKey(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;

    // Both post the change notification after the value changed, on the calling thread.
    void set(const std::string& key, const Json& value);
    void remove(const std::string& key);

    // Observes "NSUserDefaultsDidChangeNotification" from these defaults; the block runs after
    // every change of any key, on the changing thread, while the observer is kept.
    [[nodiscard]] ScopedObserver observeChanges(std::function<void()> block) const;

private:
    void notifyChange() const;
    // Whether a stored value can stand for the registered one; warns once per key when not.
    bool acceptsStored(const std::string& key, const Json& stored, const Json& registered) const;

    // Taken for every write to the storage (which may take as long as the disk does), before
    // `mutex_` where both are taken; changes are written in the order they are made. Reads never
    // take it.
    std::mutex storageMutex_;
    std::unique_ptr<UserDefaultsStorage> storage_;
    mutable std::mutex mutex_;
    // Every stored value, read all at once when the storage is installed and kept as set since, so
    // that no read waits for a write under way.
    std::map<std::string, Json> stored_;
    std::map<std::string, Json> registered_;
    std::map<std::string, Json> overrides_;
    mutable std::set<std::string> warnedKeys_;

    NotificationCenter& center_;
};

} // namespace tandrel
