// The tiles of polled HM15 and RWN5D8 meters, painted through the engine, the console's own drivers
// and the tile canvas the main window shows, and checked on the rendered image.

#include <QImage>
#include <QTest>

#include <cstdlib>
#include <vector>

#include "fakes/tile_pixels.h"
#include "panel/qt/pictures.h"
#include "tile_bench.h"

using namespace dalmora;
using namespace dalmora::testing;

namespace {

constexpr TileRect kPvDotOne{665, 303, 26, 27};
constexpr TileRect kPvDotTwo{458, 303, 26, 27};
constexpr TileRect kSvDotThree{250, 609, 26, 27};

// An HM15 meter's 29 live values: PV 250 at 4096, SV -5 at 4109, status 0x0001 at 4099. OUT1 and
// MCODE stand where a T3 meter keeps SV and its status word.
std::vector<std::uint16_t> hm15Block(std::uint16_t status) {
    std::vector<std::uint16_t> block(29, 0);
    block[0] = 250;
    block[1] = 8888;
    block[3] = status;
    block[4] = 0xFFFF;
    block[13] = 0xFFFB;
    return block;
}

QImage polledTile(const std::string& model, std::int32_t code, std::uint16_t status) {
    TileBench bench(QSize(400, 400), model, code, hm15Block(status));
    bench.poll(true);
    return bench.canvas.renderTile(kTileSlot, QSize(400, 400));
}

}  // namespace

class HM15TileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { loadPictureResources(); }

    // Code 83, one decimal: PV reads 25.0 with the red dot at 665; status bit 0 lights A1.
    void pvSvDotAndLampsOfAnHM15Tile() {
        const QImage image = polledTile("HM15", 83, 0x0001);
        QVERIFY(!image.isNull());
        QCOMPARE(pixelsIn(image, pvCell(0), isRed), 0);                       // blank
        QVERIFY2(pixelsIn(image, pvCell(1), isRed) > 400, "digit 2 lit red");
        QVERIFY2(pixelsIn(image, pvCell(3), isRed) > 400, "digit 0 lit red");
        QVERIFY2(pixelsIn(image, kPvDotOne, isRed) > 20, "the dot of one decimal");
        QCOMPARE(pixelsIn(image, kPvDotTwo, isRed), 0);
        QVERIFY2(pixelsIn(image, svCell(0), isGreen) > 100, "SV from 4109: the minus sign");
        QVERIFY2(pixelsIn(image, lamp(0), isRed) > 50, "A1 lit by bit 0");
        QCOMPARE(pixelsIn(image, lamp(1), isRed), 0);
        QCOMPARE(pixelsIn(image, lamp(2), isGreen), 0);
        QCOMPARE(pixelsIn(image, lamp(3), isGreen), 0);
        if (const char* path = std::getenv("DALMORA_HM15_TILE_PNG")) QVERIFY(image.save(path));
    }

    void code85PutsTheDotsThreeCellsLeft() {
        const QImage image = polledTile("HM15", 85, 0x0000);
        QVERIFY2(pixelsIn(image, kSvDotThree, isGreen) > 20, "the SV dot of three decimals");
        QCOMPARE(pixelsIn(image, kPvDotOne, isRed), 0);
        QVERIFY2(pixelsIn(image, pvCell(0), isRed) > 400, "0.250: no cell blank");
    }

    // The same status word lights C1 on a T3 tile, A1 on these.
    void bitZeroLightsA1HereAndC1OnAT3Tile() {
        std::vector<std::uint16_t> t3Block(22, 0);
        t3Block[4] = 0x0001;
        TileBench t3(QSize(400, 400), "T3", 0, t3Block);
        t3.poll(true);
        const QImage t3Image = t3.canvas.renderTile(kTileSlot, QSize(400, 400));
        QVERIFY(pixelsIn(t3Image, lamp(2), isGreen) > 50);
        QCOMPARE(pixelsIn(t3Image, lamp(0), isRed), 0);
        const QImage hm15Image = polledTile("HM15", 82, 0x0001);
        QCOMPARE(pixelsIn(hm15Image, lamp(2), isGreen), 0);
        QVERIFY(pixelsIn(hm15Image, lamp(0), isRed) > 50);
    }

    void anRWN5D8TileLooksLikeAnHM15TileForTheSameBytes() {
        for (const std::int32_t code : {82, 83, 84, 85}) {
            for (const std::uint16_t status : {0x0000, 0x0005, 0x000A, 0xFFFF}) {
                const QImage hm15 = polledTile("HM15", code, status);
                const QImage rwn5d8 = polledTile("RWN5D8", code, status);
                QCOMPARE(largestDifference(hm15, rwn5d8), 0);
            }
        }
    }
};

QTEST_MAIN(HM15TileTest)
#include "hm15_tile_test.moc"
