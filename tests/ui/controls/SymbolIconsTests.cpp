// The symbol pictures: shipped symbols draw in the tint asked for, test patterns keep their colours,
// a selected row's symbol takes a tint of its own, the battery fills to its level, and an unknown name draws
// nothing instead of failing.
#include "support/widgets/WidgetTestApplication.h"
#include "ui/controls/SymbolIcons.h"

#include <QImage>
#include <gtest/gtest.h>

#include <set>

namespace tandrel {
namespace {

struct Coverage {
    int opaque = 0;
    std::set<QRgb> colours;
};

Coverage coverage(const QPixmap& pixmap) {
    Coverage result;
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255) {
                ++result.opaque;
                result.colours.insert(image.pixel(x, y));
            }
    return result;
}

class SymbolIconsTest : public WidgetTestCase {};

TEST_F(SymbolIconsTest, SymbolsDrawInTheirTint) {
    for (const char* name : {"play.fill", "pause.fill", "thermometer.high", "display", "rectangle.stack.fill",
                             "sparkles.rectangle.stack.fill", "play.circle.fill", "stop.fill", "number"}) {
        ASSERT_TRUE(hasSymbol(name)) << name;
        Coverage drawn = coverage(symbolPixmap(name, QSize(24, 24), Qt::red));
        EXPECT_GT(drawn.opaque, 20) << name;
        EXPECT_EQ(drawn.colours, std::set<QRgb>{QColor(Qt::red).rgba()}) << name;
    }
    Coverage pattern = coverage(symbolPixmap("TargetColor", QSize(24, 24), Qt::red));
    EXPECT_GT(pattern.colours.size(), 2u) << "a test pattern keeps its own colours";
}

TEST_F(SymbolIconsTest, ASelectedRowsSymbolTakesItsOwnTint) {
    // An accent symbol on a row selected in the accent colour would vanish.
    const QIcon icon = symbolIcon("display", Qt::blue, Qt::white);
    EXPECT_EQ(coverage(icon.pixmap(QSize(24, 24), QIcon::Normal)).colours,
              std::set<QRgb>{QColor(Qt::blue).rgba()});
    EXPECT_EQ(coverage(icon.pixmap(QSize(24, 24), QIcon::Selected)).colours,
              std::set<QRgb>{QColor(Qt::white).rgba()});
}

TEST_F(SymbolIconsTest, TheBatteryFillsToItsLevel) {
    const QSize size(24, 24);
    const int empty = coverage(symbolPixmap("battery-0", size, Qt::black)).opaque;
    const int half = coverage(symbolPixmap("battery-14", size, Qt::black)).opaque;
    const int full = coverage(symbolPixmap("battery-28", size, Qt::black)).opaque;
    EXPECT_LT(empty, half);
    EXPECT_LT(half, full);
    EXPECT_NE(symbolPixmap("battery-28-charging", size, Qt::black).toImage(),
              symbolPixmap("battery-28", size, Qt::black).toImage())
        << "charging shows its bolt";
    for (const char* name : {"battery-29", "battery--1", "battery-", "battery-7-full"})
        EXPECT_FALSE(hasSymbol(name)) << name;
}

TEST_F(SymbolIconsTest, AnUnknownNameDrawsNothing) {
    EXPECT_FALSE(hasSymbol("no.such.symbol"));
    QPixmap pixmap = symbolPixmap("no.such.symbol", QSize(16, 16), Qt::black, 2.0);
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
    EXPECT_EQ(coverage(pixmap).opaque, 0);
    EXPECT_FALSE(symbolIcon("play.fill").isNull());
}

} // namespace
} // namespace tandrel
