// Pictures decoded at once are bounded by the memory they take, not by their number: decodes that
// fit run side by side, one that does not waits, in the order they asked, and one larger than the
// whole bound runs alone. Every still decode waits its turn in the process's bound, and stops
// waiting once it is abandoned.
#include "media/decoding/DecodeMemory.h"
#include "media/decoding/ImageDecoding.h"
#include "support/Eventually.h"
#include "support/PatternStills.h"
#include "support/TemporaryFolder.h"

#include <QFile>
#include <QImage>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tandrel {
namespace {

TEST(DecodeMemory, DecodesRunTogetherOnlyWhileTheyFitAndInTheOrderAsked) {
    DecodeMemory memory(100);
    // Declared before what they wait for: a failed step releases it first, and they end.
    std::future<std::optional<DecodeMemory::Reservation>> half, tenth;
    std::optional<DecodeMemory::Reservation> large(memory.reserve(60));
    std::optional<DecodeMemory::Reservation> fitting(memory.reserve(40)); // beside it at once
    EXPECT_EQ(memory.reserved(), 100u);
    fitting.reset();

    // 50 more do not fit beside 60; the 10 asked after them would, but wait their turn.
    half = std::async(std::launch::async, [&] { return memory.reserve(50); });
    ASSERT_TRUE(eventually([&] { return memory.waiting() == 1; }));
    tenth = std::async(std::launch::async, [&] { return memory.reserve(10); });
    ASSERT_TRUE(eventually([&] { return memory.waiting() == 2; }));
    EXPECT_EQ(memory.reserved(), 60u);

    large.reset();
    {
        const auto halfHeld = half.get();
        const auto tenthHeld = tenth.get();
        EXPECT_EQ(memory.reserved(), 60u);
    }
    EXPECT_EQ(memory.reserved(), 0u);
}

TEST(DecodeMemory, APictureLargerThanTheBoundDecodesAlone) {
    DecodeMemory memory(100);
    std::future<std::optional<DecodeMemory::Reservation>> small;
    std::optional<DecodeMemory::Reservation> huge(memory.reserve(500));
    small = std::async(std::launch::async, [&] { return memory.reserve(1); });
    ASSERT_TRUE(eventually([&] { return memory.waiting() == 1; }));
    huge.reset();
    const auto smallHeld = small.get();
    EXPECT_EQ(memory.reserved(), 1u);
}

std::filesystem::path savedStill(const TemporaryFolder& folder) {
    QImage image(640, 360, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 200));
    const auto file = folder.path() / "still.png";
    EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
    return file;
}

// Every still decode waits for the memory others hold, and one abandoned meanwhile (nobody wants its
// picture any more, or the program ends) stops waiting once woken and gives none.
TEST(DecodeMemory, EveryStillDecodeWaitsForTheMemoryOthersHoldUntilAbandoned) {
    TemporaryFolder folder;
    const auto file = savedStill(folder);
    QFile bytes(QString::fromStdString(file.string()));
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    const QByteArray data = bytes.readAll();
    const auto heif = patternStill(folder, "heic");
    ASSERT_TRUE(heif);
    const auto exr = patternStill(folder, "exr");
    using Decode = std::function<DecodedStill(const std::atomic<bool>*)>;
    std::vector<std::pair<const char*, Decode>> decodes{
        {"file", [&](const auto* abandoned) { return decodeImageFile(file, abandoned); }},
        {"bytes", [&](const auto* abandoned) { return decodeImageData(data, abandoned); }},
        {"thumbnail", [&](const auto* abandoned) { return imageFileThumbnail(file, 200, abandoned); }},
        {"HEIF file", [&](const auto* abandoned) { return decodeImageFile(heif->file, abandoned); }},
    };
    if (exr) // where FFmpeg reads OpenEXR
        decodes.emplace_back("OpenEXR file",
                             [&](const auto* abandoned) { return decodeImageFile(exr->file, abandoned); });
    DecodeMemory& stills = DecodeMemory::stills();
    for (const auto& [what, decode] : decodes)
        for (const bool abandoning : {false, true}) {
            SCOPED_TRACE(std::string(what) + (abandoning ? ", abandoned" : ""));
            std::atomic<bool> abandoned{false};
            std::future<DecodedStill> decoded;
            std::optional<DecodeMemory::Reservation> others(stills.reserve(std::size_t(1) << 30));
            decoded = std::async(std::launch::async, [&, &decode = decode] { return decode(&abandoned); });
            EXPECT_TRUE(eventually([&] { return stills.waiting() == 1; })) << "decoded without waiting";
            if (abandoning) {
                abandoned = true;
                stills.wakeAbandoned();
                ASSERT_TRUE(eventually([&] {
                    return decoded.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
                })) << "still waits for the memory";
                const DecodedStill still = decoded.get();
                EXPECT_EQ(still.refusal(), StillRefusal::abandoned);
                EXPECT_EQ(stills.reserved(), std::size_t(1) << 30) << "it took memory";
                continue;
            }
            others.reset();
            EXPECT_TRUE(decoded.get());
        }
}

// One that gives up its turn does not hold up those that asked after it.
TEST(DecodeMemory, AnAbandonedWaitGivesUpItsTurn) {
    DecodeMemory memory(100);
    std::atomic<bool> abandoned{false};
    std::future<std::optional<DecodeMemory::Reservation>> first, second;
    std::optional<DecodeMemory::Reservation> held(memory.reserve(90));
    first = std::async(std::launch::async, [&] { return memory.reserve(50, &abandoned); });
    ASSERT_TRUE(eventually([&] { return memory.waiting() == 1; }));
    second = std::async(std::launch::async, [&] { return memory.reserve(10); });
    ASSERT_TRUE(eventually([&] { return memory.waiting() == 2; }));
    abandoned = true;
    memory.wakeAbandoned();
    ASSERT_TRUE(eventually([&] {
        return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    })) << "waits behind the abandoned one";
    EXPECT_FALSE(first.get());
    EXPECT_TRUE(second.get());
    EXPECT_FALSE(memory.reserve(1, &abandoned)) << "asked once abandoned";
}

} // namespace
} // namespace tandrel
