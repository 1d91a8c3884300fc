// UserDefaults: stored values win over registered ones, typed getters convert as documented, and
// every change is announced with the defaults as sender.
#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

namespace tandrel {
namespace {

// Registered defaults lie beneath stored values: a key with no stored value reads its registered
// value.
TEST(UserDefaults, StoredValueWinsOverRegisteredAndRemovalFallsBack) {
    UserDefaults defaults;
    defaults.registerDefaults({{"FileTransferConcurrency", 1}, {"RemoteTandrelHTTPEnabled", true}});
    EXPECT_EQ(defaults.integerForKey("FileTransferConcurrency"), 1);
    EXPECT_TRUE(defaults.boolForKey("RemoteTandrelHTTPEnabled"));
    // ShowDiagnosticOverlay is neither registered nor set, so object returns no value.
    EXPECT_FALSE(defaults.object("ShowDiagnosticOverlay").has_value());

    defaults.set("FileTransferConcurrency", 4);
    defaults.set("RemoteTandrelHTTPEnabled", false);
    EXPECT_EQ(defaults.integerForKey("FileTransferConcurrency"), 4);
    EXPECT_FALSE(defaults.boolForKey("RemoteTandrelHTTPEnabled"));

    // remove deletes only the stored 4, and the registered 1 shows through again.
    defaults.remove("FileTransferConcurrency");
    EXPECT_EQ(defaults.integerForKey("FileTransferConcurrency"), 1);
}

// Each case stores one JSON value under the same key and reads it back through all three typed
// getters.
TEST(UserDefaults, TypedGettersConvert) {
    struct Case {
        Json value;
        bool asBool;
        std::int64_t asInteger;
        double asDouble;
    };
    // Strings read as the numeral at their start after spaces, so " 5x" gives 5, while "YES" and
    // "true" are true but 0 as numbers. The integer getter truncates 2.75 to 2. Out-of-range
    // values give the same fixed integer of their sign.
    const Case cases[] = {
        {true, true, 1, 1.0},
        {false, false, 0, 0.0},
        {7, true, 7, 7.0},
        {-3, true, -3, -3.0},
        {2.75, true, 2, 2.75},
        {"12", true, 12, 12.0},
        {" 5x", true, 5, 5.0},
        {"YES", true, 0, 0.0},
        {"true", true, 0, 0.0},
        {"no", false, 0, 0.0},
        {"", false, 0, 0.0},
        {Json::array({1}), false, 0, 0.0},
        {1e300, true, 9200000000000000000, 1e300},
        // A numeral past the largest number is the largest of its sign, never 0; words are no numerals.
        {"1e400", true, 9200000000000000000, std::numeric_limits<double>::max()},
        {" -1e999s", true, -9200000000000000000, -std::numeric_limits<double>::max()},
        {"inf", false, 0, 0.0},
        {"-infinity", false, 0, 0.0},
        {"nan", false, 0, 0.0},
    };
    UserDefaults defaults;
    for (const auto& c : cases) {
        // All cases share one key, so the trace names the JSON text of a failing case.
        SCOPED_TRACE(c.value.dump());
        // Each set overwrites the previous case's value, so no earlier case can leak into the
        // getters.
        defaults.set("key", c.value);
        EXPECT_EQ(defaults.boolForKey("key"), c.asBool);
        EXPECT_EQ(defaults.integerForKey("key"), c.asInteger);
        EXPECT_DOUBLE_EQ(defaults.doubleForKey("key"), c.asDouble);
    }
    // A missing key reads as false, 0 and no string.
    EXPECT_FALSE(defaults.boolForKey("missing"));
    EXPECT_EQ(defaults.integerForKey("missing"), 0);
    EXPECT_FALSE(defaults.stringForKey("missing").has_value());
    defaults.set("text", "http://x/");
    EXPECT_EQ(defaults.stringForKey("text"), "http://x/");
}

// observeChanges hears only this object's changes, and the callback can already read the new
// value.
TEST(UserDefaults, EveryChangeIsAnnouncedWithTheDefaultsAsSender) {
    NotificationCenter center;
    // Both objects post on one shared center, so the test can show that observeChanges filters by
    // sender.
    UserDefaults defaults(std::make_unique<InMemoryUserDefaultsStorage>(), center);
    UserDefaults other(std::make_unique<InMemoryUserDefaultsStorage>(), center);
    int calls = 0;
    int seen = -1;
    {
        // The handle is destroyed at the closing brace, which is why the set of 2 below is not
        // counted.
        auto observer = defaults.observeChanges([&] {
            ++calls;
            seen = static_cast<int>(defaults.integerForKey("FileTransferConcurrency"));
        });
        defaults.set("FileTransferConcurrency", 8);
        EXPECT_EQ(seen, 8);
        defaults.remove("FileTransferConcurrency");
        defaults.registerDefaults({{"other", 1}}); // registering is no change of the user's settings
        other.set("x", 1);                         // another sender
        // The count of 2 is the set and the remove; neither registering nor the other object's set
        // calls back.
        EXPECT_EQ(calls, 2);
    }
    defaults.set("x", 2);
    EXPECT_EQ(calls, 2);

    int anySender = 0;
    // A nullptr sender observes the notification from every sender on the center, so both sets
    // count.
    ScopedObserver all(
        std::string(UserDefaults::didChangeNotification), nullptr, [&](const Notification&) { ++anySender; },
        center);
    defaults.set("x", 3);
    other.set("x", 3);
    EXPECT_EQ(anySender, 2);
}

TEST(UserDefaults, ReplacingTheStorageNotifiesAndReadsTheNewValues) {
    NotificationCenter center;
    UserDefaults defaults(std::make_unique<InMemoryUserDefaultsStorage>(), center);
    defaults.set("a", 1);
    int calls = 0;
    auto observer = defaults.observeChanges([&] { ++calls; });
    auto storage = std::make_unique<InMemoryUserDefaultsStorage>();
    storage->setValue("a", 5);
    defaults.replaceStorage(std::move(storage));
    // Replacing the storage is announced once, and reads then come from the new storage's values.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(defaults.integerForKey("a"), 5);
}

// Storage whose writes wait until let go, as a write to a busy disk does.
class HeldWritesStorage final : public UserDefaultsStorage {
public:
    // Seeding writes straight into the wrapped storage and skips hold, so construction never
    // blocks.
    explicit HeldWritesStorage(const std::map<std::string, Json>& stored = {}) {
        for (const auto& [key, value] : stored)
            values_.setValue(key, value);
    }
    std::optional<Json> value(const std::string& key) const override { return values_.value(key); }
    std::map<std::string, Json> values() const override { return values_.values(); }
    // Each write blocks in hold until letGo runs, while reads go straight to the wrapped storage.
    void setValue(const std::string& key, const Json& value) override {
        hold();
        values_.setValue(key, value);
    }
    void removeValue(const std::string& key) override {
        hold();
        values_.removeValue(key);
    }
    // held_ never turns true again, so this write and every later one pass at once.
    void letGo() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    bool writing() {
        std::lock_guard lock(mutex_);
        return writing_;
    }

private:
    // writing_ is set and announced before the wait, so the test can see the write has reached the
    // storage; the wait predicate rechecks held_ after any wakeup.
    void hold() {
        std::unique_lock lock(mutex_);
        writing_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_; });
        writing_ = false;
    }
    InMemoryUserDefaultsStorage values_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // held_ starts true, so the first write blocks.
    bool held_ = true;
    bool writing_ = false;
};

// A request thread reads settings while the main thread writes one out: the read takes the value
// in memory and never waits for the disk, also for a key never read before, and the change is read
// as soon as it is made.
TEST(UserDefaults, ReadsDoNotWaitForAChangeBeingWrittenOut) {
    // A reference is taken before ownership moves into defaults, so the test can still release and
    // inspect the storage.
    auto owned = std::make_unique<HeldWritesStorage>(
        std::map<std::string, Json>{{"RemoteTandrelHostNames", Json::array({"stage"})}});
    HeldWritesStorage& storage = *owned;
    NotificationCenter center;
    UserDefaults defaults(std::move(owned), center);
    defaults.registerDefaults({{"RemoteTandrelHTTPEnabled", true}, {"FileTransferConcurrency", 1}});
    // Only this key is read before the write, so the other two keys are first read while the write
    // is held.
    EXPECT_TRUE(defaults.boolForKey("RemoteTandrelHTTPEnabled"));

    std::thread writer([&] { defaults.set("FileTransferConcurrency", 3); });
    // If the write never arrives, the storage is released and the thread joined before failing,
    // since destroying a joinable std::thread terminates the program.
    if (!eventually([&] { return storage.writing(); })) {
        storage.letGo();
        writer.join();
        FAIL() << "the change never reached the storage";
    }
    // launch::async runs the reads on their own thread, and wait_for with a bound is what detects
    // a read that blocks.
    auto read = std::async(std::launch::async, [&] {
        return std::tuple(defaults.boolForKey("RemoteTandrelHTTPEnabled"),
                          defaults.integerForKey("FileTransferConcurrency"),
                          defaults.object("RemoteTandrelHostNames"));
    });
    // The outcome is recorded before letGo, so a read that finished only because the write was
    // released still counts as waiting.
    const bool readWhileWriting = read.wait_for(eventuallyBound()) == std::future_status::ready;
    // Releasing before the assertion lets the writer and the read finish even on failure;
    // otherwise the future's destructor would wait forever.
    storage.letGo();
    writer.join();
    ASSERT_TRUE(readWhileWriting) << "a read waited for the write";
    // The read already sees 3 while the write is still held in the storage.
    EXPECT_EQ(read.get(), std::tuple(true, std::int64_t(3), std::optional(Json::array({"stage"}))));
    EXPECT_EQ(storage.value("FileTransferConcurrency"), Json(3)) << "the change was written out";
}

} // namespace
} // namespace tandrel
