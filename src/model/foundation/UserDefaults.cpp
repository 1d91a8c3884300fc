/*
 * Answers settings from three maps guarded by one mutex: per-run overrides, an in-memory copy of
 * every stored value, and registered values. The storage backend is read whole when installed and
 * otherwise only written, under its own mutex taken before the other one. Typed getters go through
 * object(), which skips a stored value whose kind differs from the registered one, then convert
 * booleans, numbers and texts into each other. Every write, override and storage replacement posts
 * the change notification after the locks are released.
 */
#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"

#include "model/foundation/SystemLog.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace tandrel {

InMemoryUserDefaultsStorage::InMemoryUserDefaultsStorage() = default;
InMemoryUserDefaultsStorage::~InMemoryUserDefaultsStorage() = default;

std::optional<Json> InMemoryUserDefaultsStorage::value(const std::string& key) const {
    auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

std::map<std::string, Json> InMemoryUserDefaultsStorage::values() const {
    return values_;
}

void InMemoryUserDefaultsStorage::setValue(const std::string& key, const Json& value) {
    values_[key] = value;
}

void InMemoryUserDefaultsStorage::removeValue(const std::string& key) {
    values_.erase(key);
}

UserDefaults::UserDefaults(std::unique_ptr<UserDefaultsStorage> storage, NotificationCenter& center)
    : storage_(std::move(storage)), stored_(storage_->values()), center_(center) {}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard() {
    // A function-local static: built on first use, with the in-memory storage and the default
    // centre.
    static UserDefaults defaults;
    return defaults;
}

void UserDefaults::replaceStorage(std::unique_ptr<UserDefaultsStorage> storage) {
    // Reading before locking keeps a slow storage from blocking readers.
    auto values = storage->values(); // nobody else reaches the new storage yet
    {
        // scoped_lock takes both mutexes together without deadlock.
        std::scoped_lock lock(storageMutex_, mutex_);
        storage_ = std::move(storage);
        stored_ = std::move(values);
    }
    // Posting after the locks are released lets an observer read settings without blocking on
    // mutex_.
    notifyChange();
}

void UserDefaults::registerDefaults(const std::map<std::string, Json>& defaults) {
    std::lock_guard lock(mutex_);
    // Key by key: keys absent from `defaults` keep their earlier registration, and no change is
    // announced.
    for (const auto& [key, value] : defaults)
        registered_[key] = value;
}

void UserDefaults::setOverrides(std::map<std::string, Json> overrides) {
    {
        std::lock_guard lock(mutex_);
        overrides_ = std::move(overrides);
    }
    notifyChange();
}

std::optional<Json> UserDefaults::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    // An override wins without any kind check against the registered value.
    if (auto overridden = overrides_.find(key); overridden != overrides_.end())
        return overridden->second;
    auto stored = stored_.find(key);
    auto registered = registered_.find(key);
    // A stored value counts when nothing is registered or the kinds match: with 5 registered and
    // "5" stored, the text is skipped and 5 returned, with a warning.
    if (stored != stored_.end() &&
        (registered == registered_.end() || acceptsStored(key, stored->second, registered->second)))
        return stored->second;
    if (registered == registered_.end())
        return std::nullopt;
    return registered->second;
}

namespace {

// Booleans and numbers convert into each other; texts, lists and tables stand only for their kind.
enum class ValueKind { scalar, text, list, table, none };

ValueKind kindOf(const Json& value) {
    // Booleans and numbers share a kind, so a stored true stands for a registered 0.
    if (value.is_boolean() || value.is_number())
        return ValueKind::scalar;
    if (value.is_string())
        return ValueKind::text;
    if (value.is_array())
        return ValueKind::list;
    if (value.is_object())
        return ValueKind::table;
    return ValueKind::none;
}

} // namespace

bool UserDefaults::acceptsStored(const std::string& key, const Json& stored, const Json& registered) const {
    if (kindOf(stored) == kindOf(registered))
        return true;
    // insert().second is true only the first time; set() erases the key, so a later mismatching
    // value warns again. Callers hold mutex_, which guards the mutable set.
    if (warnedKeys_.insert(key).second)
        systemLog("*** WARNING settings: \"" + key + "\" holds " + stored.dump() +
                  ", which is not the kind of its default " + registered.dump() + "; the default is used");
    return false;
}

namespace {

// A text reads as the number it starts with (leading spaces and a sign allowed), else 0. A numeral
// past the largest number reads as the largest of its sign, as a whole number saturates: the
// largest value asked for must not become the smallest. "inf" and "nan" are words, not numerals.
double leadingNumber(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // "  -12abc" reads -12; "abc" consumes nothing and reads 0.
    double value = std::strtod(begin, &end);
    if (end == begin || std::isnan(value))
        return 0.0;
    // Overflow also yields infinity: "1e999" starts with a digit and becomes the largest double,
    // while "inf" or "-infinity" reaches a letter after the sign and reads 0.
    if (std::isinf(value)) {
        const char* first = begin;
        while (std::isspace(static_cast<unsigned char>(*first)) || *first == '+' || *first == '-')
            ++first;
        if (!std::isdigit(static_cast<unsigned char>(*first)) && *first != '.')
            return 0.0;
        return std::copysign(std::numeric_limits<double>::max(), value);
    }
    return value;
}

std::optional<double> numberOf(const std::optional<Json>& value) {
    if (!value)
        return std::nullopt;
    if (value->is_boolean())
        return value->get<bool>() ? 1.0 : 0.0;
    if (value->is_number())
        return value->get<double>();
    if (value->is_string())
        return leadingNumber(value->get<std::string>());
    return std::nullopt;
}

bool isAffirmativeText(const std::string& text) {
    std::size_t at = 0;
    // A blank or all-space text is false.
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (at == text.size())
        return false;
    char first = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
    // Y, y, T or t first is true; otherwise a non-zero leading number: "0.5" is true, "no" and "0"
    // are false.
    return first == 'y' || first == 't' || leadingNumber(text) != 0.0;
}

} // namespace

bool UserDefaults::boolForKey(const std::string& key) const {
    auto value = object(key);
    // Texts go through their own rule; other values are true only when non-zero, and a missing one
    // is false.
    if (value && value->is_string())
        return isAffirmativeText(value->get<std::string>());
    auto number = numberOf(value);
    return number && *number != 0.0;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    auto value = object(key);
    // Whole numbers are read directly, keeping digits a double would lose.
    if (value && value->is_number_integer())
        return value->get<std::int64_t>();
    auto number = numberOf(value);
    if (!number)
        return 0;
    // Out-of-range values saturate rather than overflow.
    constexpr double limit = 9.2e18;
    return static_cast<std::int64_t>(std::clamp(std::trunc(*number), -limit, limit));
}

double UserDefaults::doubleForKey(const std::string& key) const {
    return numberOf(object(key)).value_or(0.0);
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    auto value = object(key);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return value->get<std::string>();
    // A number prints as JSON: 3 gives "3", 2.5 gives "2.5"; booleans give none.
    if (value->is_number())
        return value->dump();
    return std::nullopt;
}

void UserDefaults::set(const std::string& key, const Json& value) {
    {
        // Holding storageMutex_ across the backend write keeps writes in the order made; mutex_
        // covers only the map update, so readers never wait on the disk.
        std::lock_guard storageLock(storageMutex_);
        {
            std::lock_guard lock(mutex_);
            stored_[key] = value;
            warnedKeys_.erase(key);
        }
        // The memory copy is updated first, so readers see the new value before the backend holds
        // it.
        storage_->setValue(key, value);
    }
    notifyChange();
}

void UserDefaults::remove(const std::string& key) {
    {
        std::lock_guard storageLock(storageMutex_);
        {
            std::lock_guard lock(mutex_);
            stored_.erase(key);
        }
        storage_->removeValue(key);
    }
    notifyChange();
}

ScopedObserver UserDefaults::observeChanges(std::function<void()> block) const {
    // The block ignores the notification's contents; this object is passed as the observed sender.
    return ScopedObserver(
        std::string(didChangeNotification), this,
        [block = std::move(block)](const Notification&) { block(); }, center_);
}

void UserDefaults::notifyChange() const {
    center_.post(didChangeNotification, this);
}

} // namespace tandrel
