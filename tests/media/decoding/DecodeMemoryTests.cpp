// Pictures decoded at once are bounded by the memory they take, not by their number: decodes that
// fit run side by side, one that does not waits, in the order they asked, and one larger than the
// whole bound runs alone. Every still decode waits its turn in the process's bound.
#include "media/decoding/DecodeMemory.h"
#include "media/decoding/ImageDecoding.h"
#include "support/Eventually.h"
#include "support/PatternStills.h"
#include "support/TemporaryFolder.h"

#include <QFile>
#include <QImage>

#include <functional>
#include <future>
#include <optional>

#include <gtest/gtest.h>

namespace tandrel {
namespace {

TEST(DecodeMemory, DecodesRunTogetherOnlyWhileTheyFitAndInTheOrderAsked) {
    DecodeMemory memory(100);
    // Declared before what they wait for: a failed step releases it first, and they end.
    std::future<DecodeMemory::Reservation> half, tenth;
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
    std::future<DecodeMemory::Reservation> small;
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

TEST(DecodeMemory, EveryStillDecodeWaitsForTheMemoryOthersHold) {
    TemporaryFolder folder;
    const auto file = savedStill(folder);
    QFile bytes(QString::fromStdString(file.string()));
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    const QByteArray data = bytes.readAll();
    const auto heif = patternStill(folder, "heic");
    ASSERT_TRUE(heif);
    const std::pair<const char*, std::function<DecodedStill()>> decodes[] = {
        {"file", [&] { return decodeImageFile(file); }},
        {"bytes", [&] { return decodeImageData(data); }},
        {"thumbnail", [&] { return imageFileThumbnail(file, 200); }},
        {"HEIF file", [&] { return decodeImageFile(heif->file); }},
    };
    DecodeMemory& stills = DecodeMemory::stills();
    for (const auto& [what, decode] : decodes) {
        SCOPED_TRACE(what);
        std::optional<DecodeMemory::Reservation> others(stills.reserve(std::size_t(1) << 30));
        auto decoded = std::async(std::launch::async, decode);
        EXPECT_TRUE(eventually([&] { return stills.waiting() == 1; })) << "decoded without waiting";
        others.reset();
        EXPECT_TRUE(decoded.get());
    }
}

} // namespace
} // namespace tandrel
