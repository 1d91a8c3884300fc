// The settings file keeps each value with its type across runs, a corrupt file is set aside with a
// warning so the registered defaults answer, a write held up holds up no change, and the command
// line's "-key value" pairs win over the stored values for one run without ever being written.
#include "model/foundation/RetiredWorkers.h"
#include "model/foundation/SystemLog.h"
#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"
#include "settings/CommandLineSettings.h"
#include "settings/SettingsFileStorage.h"
#include "support/Eventually.h"

#include <QLockFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tandrel {
namespace {

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct CapturedLog {
    CapturedLog() {
        previous = setLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~CapturedLog() { setLogSink(previous); }
    LogSink previous;
    std::vector<std::string> lines;
};

class SettingsFile : public ::testing::Test {
protected:
    // The value the file holds for `key` now; null when none.
    Json onDisk(const std::string& key) const {
        const Json stored = Json::parse(contents(file), nullptr, false);
        return stored.is_object() && stored.contains(key) ? stored.at(key) : Json();
    }

    QTemporaryDir folder;
    std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "Tandrel" / "app.json";
    NotificationCenter center;
};

TEST_F(SettingsFile, ValuesKeepTheirTypesAcrossRuns) {
    const std::vector<std::pair<std::string, Json>> values = {
        {"ShowWelcomeAtLaunch", false},
        {"FileTransferConcurrency", 3},
        {"Gain", 0.75},
        {"Name", "Stage \"left\"/ü"},
        {"Sec#1.3", true},
        {"List", Json::array({1, "a"})},
        {"Table", Json::object({{"a", 1}})},
        {"Numeric text", "12"},
    };
    {
        UserDefaults defaults(std::make_unique<SettingsFileStorage>(file), center);
        for (const auto& [key, value] : values)
            defaults.set(key, value);
        defaults.set("Removed", 1);
        defaults.remove("Removed");
    }
    Json onDisk = Json::parse(contents(file));
    EXPECT_EQ(onDisk.at("FileTransferConcurrency"), 3);
    EXPECT_FALSE(onDisk.contains("Removed"));

    SettingsFileStorage reopened(file);
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key);
        EXPECT_EQ(reopened.value(key), value);
    }
    EXPECT_FALSE(reopened.value("Removed").has_value());
}

TEST_F(SettingsFile, ACorruptFileIsSetAsideAndTheDefaultsAnswer) {
    std::filesystem::create_directories(file.parent_path());
    const std::string broken = "{\"FileTransferConcurrency\": 4,";
    std::ofstream(file) << broken;
    CapturedLog log;
    UserDefaults defaults(std::make_unique<SettingsFileStorage>(file), center);
    defaults.registerDefaults({{"FileTransferConcurrency", 1}});
    EXPECT_EQ(defaults.integerForKey("FileTransferConcurrency"), 1);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("WARNING settings"), std::string::npos);
    std::filesystem::path aside = file;
    aside += ".corrupt";
    EXPECT_EQ(contents(aside), broken);

    defaults.set("FileTransferConcurrency", 2);
    EXPECT_TRUE(eventually([&] { return onDisk("FileTransferConcurrency") == 2; }));
}

// The settings file's lock, held as another process holds it. Should the thread that made a change
// wait for it, it is let go after the bound, so that the test fails instead of hanging.
class HeldLock {
public:
    explicit HeldLock(const std::filesystem::path& file) : file_(file.string() + ".lock") {}
    ~HeldLock() { release(); }
    // Once the writer let it go.
    bool take() {
        if (!lock_.tryLock(int(eventuallyBound().count())))
            return false;
        watchdog_ = std::jthread([file = file_](std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any stopped;
            std::unique_lock lock(mutex);
            if (!stopped.wait_for(lock, stop, eventuallyBound(), [] { return false; }) &&
                !stop.stop_requested()) {
                std::error_code ignored;
                std::filesystem::remove(file, ignored);
            }
        });
        return true;
    }
    void release() {
        watchdog_ = {};
        lock_.unlock();
    }

private:
    std::filesystem::path file_;
    QLockFile lock_{QString::fromStdString(file_.string())};
    std::jthread watchdog_;
};

// Another holds the file's lock, as a home on a volume that does not answer holds its writes: the
// changes made meanwhile answer at once and are not written on the thread that made them; they go
// out together once the lock is free. The end waits for a write still held up at most its bound,
// and says so in the log.
TEST_F(SettingsFile, AWriteHeldUpHoldsUpNoChangeAndTheEndWaitsForItAtMostItsBound) {
    const RetiredWorkers retired;
    CapturedLog log;
    std::filesystem::create_directories(file.parent_path());
    HeldLock heldUp(file);
    {
        UserDefaults defaults(std::make_unique<SettingsFileStorage>(file, std::chrono::milliseconds(100)),
                              center);
        defaults.set("A", 1);
        ASSERT_TRUE(eventually([&] { return onDisk("A") == 1; }));
        ASSERT_TRUE(heldUp.take());
        defaults.set("A", 2);
        defaults.set("B", true);
        defaults.remove("A");
        defaults.set("A", 3);
        EXPECT_EQ(defaults.integerForKey("A"), 3);
        EXPECT_EQ(onDisk("A"), 1) << "written on the thread that made the change";
        heldUp.release();
        ASSERT_TRUE(eventually([&] { return onDisk("A") == 3 && onDisk("B") == true; }));

        ASSERT_TRUE(heldUp.take());
        defaults.set("C", "late");
    }
    EXPECT_TRUE(onDisk("C").is_null());
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.back().find("could not be written within 100 ms"), std::string::npos)
        << log.lines.back();
    // Let go, the write lands once it can.
    heldUp.release();
    EXPECT_TRUE(eventually([&] { return onDisk("C") == "late"; }));
}

// A file that does not answer (a FIFO nobody writes into, as a home on a share gone away): the start
// goes on within its read bound with the defaults and says so; what the file answers later is not
// taken, and a change is written once it can be.
TEST_F(SettingsFile, AReadThatDoesNotAnswerHoldsTheStartAtMostItsBoundAndKeepsTheFile) {
    const RetiredWorkers retired;
    CapturedLog log;
    std::filesystem::create_directories(file.parent_path());
    const std::filesystem::path held = file.parent_path() / "held";
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    ASSERT_EQ(::link(file.c_str(), held.c_str()), 0);
    const std::string userSet = R"({"B": "kept"})";
    // Answers a reader waiting on the FIFO with what the user set; false when none waits. Should the
    // start wait for it, the test fails instead of hanging.
    auto answer = [&] {
        const int fifo = ::open(held.c_str(), O_WRONLY | O_NONBLOCK);
        if (fifo < 0)
            return false;
        const bool written = ::write(fifo, userSet.data(), userSet.size()) == ssize_t(userSet.size());
        ::close(fifo);
        return written;
    };
    std::jthread watchdog([&](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        stopped.wait_for(lock, stop, eventuallyBound(), [] { return false; });
        while (!stop.stop_requested()) {
            answer();
            stopped.wait_for(lock, stop, std::chrono::milliseconds(10), [] { return false; });
        }
    });
    UserDefaults defaults(std::make_unique<SettingsFileStorage>(file, std::chrono::milliseconds(100),
                                                                std::chrono::milliseconds(100)),
                          center);
    watchdog.request_stop();
    watchdog.join();
    ASSERT_FALSE(log.lines.empty()) << "the start waited for the file";
    EXPECT_NE(log.lines.back().find("could not be read within 100 ms"), std::string::npos)
        << log.lines.back();
    defaults.registerDefaults({{"A", 5}});
    EXPECT_EQ(defaults.integerForKey("A"), 5);

    // The volume answers: the late read is not taken, and a change is written once it can be.
    ASSERT_TRUE(eventually(answer)) << "nothing reads the file";
    const std::filesystem::path answered = file.parent_path() / "answered.json";
    std::ofstream(answered) << userSet;
    std::filesystem::rename(answered, file);
    EXPECT_EQ(defaults.integerForKey("A"), 5);
    EXPECT_FALSE(defaults.stringForKey("B").has_value());
    defaults.set("A", 2);
    // A read that found the FIFO before the file came is answered too.
    EXPECT_TRUE(eventually([&] {
        answer();
        return onDisk("A") == 2;
    })) << contents(file);
}

TEST_F(SettingsFile, AFileThatIsNotAnObjectCountsAsCorrupt) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "[1, 2]";
    CapturedLog log;
    SettingsFileStorage storage(file);
    EXPECT_FALSE(storage.value("0").has_value());
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(SettingsFile, StoredValuesOfAnotherKindThanTheDefaultFallBackWithOneWarning) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << R"({"FileTransferConcurrency": "many", "ShowWelcomeAtLaunch": 0,
                               "FileTransferTimeout": null, "Unregistered": "kept"})";
    CapturedLog log;
    UserDefaults defaults(std::make_unique<SettingsFileStorage>(file), center);
    defaults.registerDefaults(
        {{"FileTransferConcurrency", 1}, {"ShowWelcomeAtLaunch", true}, {"FileTransferTimeout", 120}});
    EXPECT_EQ(defaults.integerForKey("FileTransferConcurrency"), 1);
    EXPECT_EQ(defaults.integerForKey("FileTransferConcurrency"), 1);
    EXPECT_FALSE(defaults.boolForKey("ShowWelcomeAtLaunch")); // a number stands for a flag
    EXPECT_EQ(defaults.integerForKey("FileTransferTimeout"), 120);
    EXPECT_EQ(defaults.stringForKey("Unregistered"), "kept");
    EXPECT_EQ(log.lines.size(), 2u);

    defaults.set("FileTransferConcurrency", 5);
    EXPECT_EQ(defaults.integerForKey("FileTransferConcurrency"), 5);
}

TEST(CommandLineSettings, PairsBecomeTypedOverrides) {
    const std::vector<std::string> arguments = {"-remoteControlEnabled",
                                                "YES",
                                                "Show.tandrel",
                                                "-autoResumeEnabled",
                                                "NO",
                                                "--verbose",
                                                "-FileTransferConcurrency",
                                                "4",
                                                "-Gain",
                                                "-0.5",
                                                "-Name",
                                                "Stage 2",
                                                "-5",
                                                "x",
                                                "-Flag",
                                                "true",
                                                "-Last"};
    auto settings = commandLineSettings(arguments);
    const std::map<std::string, Json> expected = {
        {"remoteControlEnabled", true},
        {"autoResumeEnabled", false},
        {"FileTransferConcurrency", 4},
        {"Gain", -0.5},
        {"Name", "Stage 2"},
        {"Flag", true},
    };
    EXPECT_EQ(settings, expected);

    struct Case {
        std::string text;
        Json value;
    };
    for (const Case& c : std::vector<Case>{{"-7", -7},
                                           {"1e3", 1000.0},
                                           {".5", 0.5},
                                           {"12abc", "12abc"},
                                           {"inf", "inf"},
                                           {"-", "-"},
                                           {"", ""},
                                           {"yes", "yes"},
                                           {"99999999999999999999", 1e20}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(commandLineValue(c.text), c.value);
    }
}

TEST_F(SettingsFile, OverridesWinForTheRunAndAreNeverWritten) {
    {
        UserDefaults defaults(std::make_unique<SettingsFileStorage>(file), center);
        defaults.set("autoResumeEnabled", false);
    }
    UserDefaults defaults(std::make_unique<InMemoryUserDefaultsStorage>(), center);
    int changes = 0;
    auto observer = defaults.observeChanges([&] { ++changes; });
    const std::vector<std::string> arguments = {"-autoResumeEnabled", "YES", "-remoteControlEnabled", "YES"};
    useSettings(defaults, file, arguments);
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(defaults.boolForKey("autoResumeEnabled"));
    EXPECT_TRUE(defaults.boolForKey("remoteControlEnabled"));

    defaults.set("autoResumeEnabled", false);
    defaults.remove("remoteControlEnabled");
    EXPECT_TRUE(defaults.boolForKey("autoResumeEnabled"));
    EXPECT_TRUE(defaults.boolForKey("remoteControlEnabled"));
    Json onDisk = Json::parse(contents(file));
    EXPECT_EQ(onDisk, Json::object({{"autoResumeEnabled", false}}));
}

} // namespace
} // namespace tandrel
