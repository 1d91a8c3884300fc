// Stills imported into the lists, by every way in: the main thread reads only their headers, so the
// import returns (and the main queue runs) while a large still's decode is held; a header that shows
// the picture cannot decode is refused at once, and pixels that fail are refused once their decode
// ends, each with the reason the operator is told; nothing of a refused still is copied, and a
// still that decodes is added.
#include "LayerListFixture.h"
#include "SlideListFixture.h"

#include "media/MediaContainer.h"
#include "media/decoding/DecodeMemory.h"
#include "media/decoding/ThumbnailCache.h"
#include "model/foundation/MainQueue.h"
#include "support/HugePng.h"
#include "ui/media/MediaChoice.h"

#include <QBuffer>

#include <atomic>
#include <functional>
#include <thread>

#include <zlib.h>

namespace tandrel::test {
namespace {

// A picture of busy pixels, so that most of a JPEG of it is its scan data.
std::string encoded(const char* format, QSize size = {48, 32}) {
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes.toStdString();
}

// A PNG whose header is sound and whose pixel data is noise.
std::string pngOfNoise() {
    std::string png = encoded("PNG");
    for (std::size_t at = png.find("IDAT") + 8; at < png.size() - 16; ++at)
        png[at] = char(at * 37);
    return png;
}

// A PNG whose header claims 100000 × 100000 pixels, its check sum mended.
std::string pngClaimingHuge() {
    std::string png = encoded("PNG");
    for (int at : {16, 20})
        for (int shift = 0; shift < 4; ++shift)
            png[std::size_t(at + shift)] = char((100000u >> (24 - 8 * shift)) & 0xff);
    const auto check = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17));
    for (int shift = 0; shift < 4; ++shift)
        png[std::size_t(29 + shift)] = char((check >> (24 - 8 * shift)) & 0xff);
    return png;
}

struct StillCase {
    const char* name;
    std::string bytes;
    const char* refusal; // none: it is added
    bool refusedAtOnce;  // by its header, before the import returns
};

std::vector<StillCase> stillCases() {
    const std::string jpeg = encoded("JPEG", {640, 480});
    const std::string smallJpeg = encoded("JPEG");
    return {
        {"Large.png", testing::hugePngPicture(40, 80, 160, 6000, 4000), nullptr, false},
        {"Noise.png", pngOfNoise(), "its data is damaged", false},
        {"Cut.jpg", jpeg.substr(0, jpeg.size() * 2 / 3), "it is cut short", false},
        {"Unknown.png", "\x13\x9b\xe2\x07 random bytes \xff\x00\x81", "it is of no kind a decoder takes",
         false},
        {"Header.png", encoded("PNG").substr(0, 20), "its data is damaged", true},
        {"Header.jpg", smallJpeg.substr(0, 200), "it is cut short", true},
        {"Huge.png", pngClaimingHuge(), "it is wider or taller than 16384 pixels", true},
    };
}

// All of the stills' decode memory, held while an import starts, so that any decode it began waits.
// Released once the import returned; should the import itself wait for a decode, after the bound of
// eventually(), so that the test fails instead of hanging.
class HeldDecodes {
public:
    template <class Start> auto start(Start begin) {
        auto reserved = DecodeMemory::stills().reserve(std::size_t(1) << 30);
        held_.emplace(std::move(*reserved));
        std::atomic<bool> returned{false};
        std::thread releaser([&] {
            if (!eventually([&] { return returned.load(); }))
                held_.reset();
        });
        auto result = begin();
        returned = true;
        releaser.join();
        return result;
    }
    // False when the import decoded on the main thread and the memory had to be let go.
    bool held() const { return held_.has_value(); }
    void release() { held_.reset(); }

private:
    std::optional<DecodeMemory::Reservation> held_;
};

// Imports each still case by `way` with its decode held: the import returns pending or refused by
// the header, the main queue runs a posted task while the decode of a still that reaches its pixels
// waits, and the outcome once released is the case's.
template <class Fixture, class Result>
void importEveryCase(Fixture& fixture, const char* way,
                     const std::function<Result(const std::filesystem::path&)>& import,
                     const std::function<std::size_t()>& rowCount, auto& controller) {
    for (const StillCase& still : stillCases()) {
        SCOPED_TRACE(std::string(way) + ": " + still.name);
        // A name of its own for each way: the same file again would find its thumbnail made.
        const auto file = fixture.makeFile(std::string(way) + "-" + still.name, still.bytes);
        const std::size_t rows = rowCount();
        HeldDecodes decodes;
        const Result started = decodes.start([&] { return import(file); });
        ASSERT_TRUE(decodes.held()) << "the import decoded the still on the main thread";
        EXPECT_EQ(started.pending, !still.refusedAtOnce);
        if (still.refusal == nullptr) {
            EXPECT_TRUE(eventually([] { return DecodeMemory::stills().waiting() > 0; }))
                << "its decode never started";
            bool ran = false;
            mainQueue().post([&] { ran = true; });
            fixture.mainThread.queue.runOneTurn();
            EXPECT_TRUE(ran) << "the main queue did not run while the decode was held";
            EXPECT_EQ(rowCount(), rows) << "rows came before the decode";
        }
        decodes.release();
        const Result ended = fixture.settled(controller, started);
        if (still.refusal) {
            ASSERT_TRUE(ended.error);
            EXPECT_EQ(*ended.error, "The file \"" + file.filename().string() +
                                        "\" was not added: the picture cannot be decoded: " + still.refusal +
                                        ".");
            EXPECT_TRUE(ended.added.empty());
            EXPECT_EQ(rowCount(), rows);
            for (const MediaName& name : controller.mediaContainer()->stagedMediaNames())
                EXPECT_EQ(name.rawValue.find(file.stem().string()), std::string::npos)
                    << "a refused still was copied: " << name.rawValue;
            continue;
        }
        ASSERT_FALSE(ended.error) << *ended.error;
        ASSERT_EQ(ended.added.size(), 1u);
        EXPECT_EQ(rowCount(), rows + 1);
        fixture.nextTurn();
    }
}

class StillImportSlideTest : public SlideListTest {
public:
    using SlideListTest::mainThread;
    using SlideListTest::makeFile;
    using SlideListTest::nextTurn;
    using SlideListTest::settled;
};

TEST_F(StillImportSlideTest, AStillDecodesOffTheMainThreadAndIsAddedOrRefusedWithItsReason) {
    auto rows = [&] { return composition()->items().size(); };
    importEveryCase<StillImportSlideTest, SlideImportResult>(
        *this, "files", [&](const auto& file) { return controller.importFiles({file}, 1); }, rows,
        controller);
    importEveryCase<StillImportSlideTest, SlideImportResult>(
        *this, "chosen",
        [&](const auto& file) {
            return controller.insertChosenSource(
                MediaChoice::fileRecord(QString::fromStdString(file.string())), 0);
        },
        rows, controller);
}

// Caches emptied while a still decodes (the staging area cleaned) have it decoded anew, and the
// import still ends; a list gone meanwhile is told nothing and gets no rows.
TEST_F(StillImportSlideTest, AnImportOutlivesEmptiedCachesAndAddsNothingOnceItsListIsGone) {
    const auto container = controller.mediaContainer();
    const auto still = makeFile("Backdrop.png", testing::hugePngPicture(40, 80, 160, 3000, 2000));
    HeldDecodes decodes;
    const auto started = decodes.start([&] { return controller.importFiles({still}, 0); });
    ASSERT_TRUE(decodes.held());
    ASSERT_TRUE(started.pending);
    container->resetCaches();
    decodes.release();
    const auto ended = settled(controller, started);
    ASSERT_FALSE(ended.error) << *ended.error;
    EXPECT_EQ(ended.added.size(), 1u);
    nextTurn();

    const std::size_t items = composition()->items().size();
    const auto other = makeFile("Poster.png", testing::hugePngPicture(200, 20, 20, 3000, 2000));
    auto model = std::make_unique<SlideListModel>();
    auto gone = std::make_unique<SlideListController>(*model);
    gone->setCompositor(compositor);
    const auto pending = decodes.start([&] { return gone->importFiles({other}, 0); });
    ASSERT_TRUE(decodes.held());
    ASSERT_TRUE(pending.pending);
    gone.reset();
    model.reset();
    decodes.release();
    const MediaName name = container->mediaName(other, std::nullopt, true);
    const auto& requests = container->extension<ThumbnailCache>().requests();
    EXPECT_TRUE(eventually(mainThread.queue, [&] { return !requests.isInProgress(name); }));
    EXPECT_EQ(composition()->items().size(), items);
}

class StillImportLayerTest : public LayerListTest {
public:
    using LayerListTest::mainThread;
    using LayerListTest::makeFile;
    using LayerListTest::nextTurn;
    using LayerListTest::settled;
};

TEST_F(StillImportLayerTest, AStillDecodesOffTheMainThreadAndIsAddedOrRefusedWithItsReason) {
    preview(screen(0));
    auto rows = [&] { return composition()->overlayLayers().size(); };
    importEveryCase<StillImportLayerTest, LayerImportResult>(
        *this, "files",
        [&](const auto& file) {
            return controller.importFiles({file}, {LayerSection::overlay, 0});
        },
        rows, controller);
    importEveryCase<StillImportLayerTest, LayerImportResult>(
        *this, "chosen",
        [&](const auto& file) {
            return controller.addChosenSource(MediaChoice::fileRecord(QString::fromStdString(file.string())),
                                              {LayerSection::overlay, 0});
        },
        rows, controller);
}

} // namespace
} // namespace tandrel::test
