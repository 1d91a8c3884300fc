// Where the controller looks whether a media file is there: never on the main thread. A fetch of a
// name not yet looked for answers nothing until its look, held by the test as a volume that does
// not answer holds it, is let go; then the layers are told to ask again and have the file (or its
// failure) from memory. A look made in folders the container has left since is made again, never
// taken. Seeded over the order of fetches, let-gos, moves of the folders and resets.
#include "media/MediaContainer.h"
#include "media/MediaFileLooks.h"
#include "model/foundation/ScopedObserver.h"
#include "support/Seeds.h"
#include "support/StagingAreaFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

class HeldFileLooks : public StagingAreaFixture {
protected:
    HeldFileLooks() {
        MediaFileLooks::setOnWorkers(true);
        MediaFileLooks::setRunner([this](MediaFileLooks::Look look) { held.push_back(std::move(look)); });
    }
    ~HeldFileLooks() override {
        MediaFileLooks::setRunner(nullptr);
        MediaFileLooks::setOnWorkers(false);
    }

    // A show's media folder holding `names`.
    fs::path mediaFolder(const std::string& show, const std::vector<std::string>& names) {
        const fs::path folder = root.path() / show / "Media";
        fs::create_directories(folder);
        for (const auto& name : names)
            std::ofstream(folder / name) << name;
        return folder;
    }

    // The answer a look made now, where it is asked, gives.
    static MediaLoadResult truth(const MediaContainer& container, const std::string& name) {
        std::error_code error;
        auto file = MediaContainer::url(MediaName{name}, container.folders());
        if (file && fs::exists(*file, error))
            return MediaLoadResult::success(*file);
        return MediaLoadResult::failure({MediaLoadError::Kind::noURL, std::nullopt});
    }

    // Fetches `name` as a layer does; none when it did not answer at once. A look it hands over is
    // labelled with the name.
    std::optional<MediaLoadResult> fetch(MediaContainer& container, const std::string& name) {
        // A held look answers after this returned: the answer's place outlives the call.
        auto answer = std::make_shared<std::optional<MediaLoadResult>>();
        container.fetchMedia(name, LayerKind::imageFile,
                             [answer](const MediaLoadResult& result) { *answer = result; });
        label(name);
        return *answer;
    }

    void label(const std::string& name) {
        while (names.size() < held.size())
            names.push_back(name);
    }

    // Lets the look `index` go and runs what it posts; whether its name is known now (no look of it
    // was made again).
    bool letGo(std::size_t index) {
        auto look = std::move(held[index]);
        const std::string name = names[index];
        held.erase(held.begin() + std::ptrdiff_t(index));
        names.erase(names.begin() + std::ptrdiff_t(index));
        look();
        const std::size_t before = held.size();
        mainThread.queue.drain();
        label(name);
        return held.size() == before;
    }

    std::vector<MediaFileLooks::Look> held;
    std::vector<std::string> names; // of the held looks
};

TEST_F(HeldFileLooks, TheMainThreadNeverLooksAndEveryAnswerIsOfTheFoldersItWasAskedIn) {
    for (std::uint32_t seed : testSeeds({1, 2, 3, 4, 5, 6})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        held.clear();
        names.clear();
        const fs::path first = mediaFolder("First " + std::to_string(seed), {"a.png", "b.mov"});
        const fs::path second = mediaFolder("Second " + std::to_string(seed), {"a.png"});
        auto container = MediaContainer::make(first, MediaContainer::CachePolicy::temporary);
        const MediaName staged = container->importFile(makeFile("c.png"));
        const std::vector<std::string> media{"a.png", "b.mov", staged.rawValue, "missing.png"};
        int toldToAskAgain = 0;
        const ScopedObserver told(std::string(MediaContainer::mediaAvailabilityDidChangeNotification),
                                  nullptr, [&](const Notification&) { ++toldToAskAgain; });
        // Names answered since the folders last moved, which alone may answer at once; and those
        // answered before, whose record of the former folders may still answer, as it does where
        // the look is made at once.
        std::set<std::string> known, knownBeforeTheMove;
        for (int step = 0; step < 40; ++step) {
            const int action = int(random() % 6);
            if (action <= 2) {
                const std::string& name = media[random() % media.size()];
                const auto answer = fetch(*container, name);
                if (answer && !known.count(name) && !knownBeforeTheMove.count(name))
                    FAIL() << "step " << step << ": " << name << " was looked for on the main thread";
                if (answer && !knownBeforeTheMove.count(name))
                    EXPECT_EQ(*answer, truth(*container, name)) << "step " << step << ": " << name;
            } else if (action == 3 && !held.empty()) {
                const std::size_t index = random() % held.size();
                const std::string name = names[index];
                const int toldBefore = toldToAskAgain;
                if (letGo(index)) {
                    known.insert(name);
                    EXPECT_GT(toldToAskAgain, toldBefore) << "step " << step << ": the layers were not told";
                }
            } else if (action == 4) {
                container->setMediaDirectoryURL(container->mediaDirectoryURL() == first ? second : first);
                knownBeforeTheMove.insert(known.begin(), known.end());
                known.clear();
            } else if (action == 5) {
                container->resetCaches();
                known.clear();
                knownBeforeTheMove.clear();
            }
        }
        // Every look let go: each name answers as a look made now would.
        while (!held.empty())
            letGo(0);
        container->resetCaches();
        for (const auto& name : media) {
            auto answer = fetch(*container, name);
            ASSERT_FALSE(answer) << name << " was looked for on the main thread";
            while (!held.empty())
                letGo(0);
            answer = fetch(*container, name);
            ASSERT_TRUE(answer) << name << " was never answered";
            EXPECT_EQ(*answer, truth(*container, name)) << name;
        }
        container->removeStagingDirectory();
    }
}

} // namespace
} // namespace tandrel
