/*
 * Drives the Trend window against a History database fed with ten minutes of two meters, and
 * checks what a user would see: the pixels of the grabbed chart, the crosshair readout, the span
 * after a wheel, a drag and a double click, the stacked rows and their axes, typed limits, and the
 * CSV and PNG files it writes. Before each test, init names the two slots and opens a fresh
 * History, with the fake clock set to the end of the fed ten minutes. After each test, cleanup
 * drops the window before the history and deletes the database files. Tests feed samples through
 * feed, which also keeps a copy in fed so the CSV test can rebuild the expected rows. Then
 * openWindow shows every meter and waits until drawing has settled.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QDateTimeAxis>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "console/shared_state.h"
#include "fakes/fake_event_clock.h"
#include "fakes/fake_notifier.h"
#include "fakes/history_world.h"
#include "fakes/quiet_offscreen.h"
#include "fakes/recording_event_log.h"
#include "fakes/temp_folder.h"
#include "history/history.h"
#include "history/qt/trend_chart.h"
#include "history/qt/trend_colours.h"
#include "history/qt/trend_view.h"
#include "history/qt/trend_window.h"
#include "records/records_world.h"

using namespace dalmora;
using namespace dalmora::testing;
using namespace std::chrono_literals;

namespace {

// Times are in milliseconds since the epoch, so a second is 1000.
constexpr std::int64_t kSecond = 1000;
// The first sample's time. Every fed time is an offset from it, and the chart's positions are
// worked out from it too.
const std::int64_t kT0 = FakeEventClock::msOf(2026, 12, 11, 12, 0, 0);
// Slot 0 is named "001" at station "1" in init, so it is listed and read out as No.1.
constexpr int kStepped = 0;  // PV 100.0 steps to 200.0 at 300 s; A1 lit from 320 s to 400 s
// Slot 2 is named "003" at station "3", so it appears as No.3.
constexpr int kGapped = 2;   // PV 50.0, silent from 200 s to 400 s

// Builds a sample in which only the first of the four flags, A1, can be set, and clears its output
// so the sample carries only PV and SV.
LiveSample sampleOf(int slot, std::int64_t t, double pv, double sv, bool a1 = false) {
    LiveSample sample = sampleAt(slot, t, pv, sv, 1, {a1, false, false, false});
    sample.output.reset();
    return sample;
}

// Sums the absolute differences of the three channels and requires the total to be strictly below
// the tolerance. For example, a pixel off by 20 in each channel totals 60 and is not near with the
// default.
bool near(QRgb pixel, const QColor& colour, int tolerance = 60) {
    return std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green()) +
               std::abs(qBlue(pixel) - colour.blue()) <
           tolerance;
}

// A line of that colour through a pixel, give or take the rows antialiasing spreads it over.
bool lineAt(const QImage& image, int x, int y, const QColor& colour) {
    // Looks at five rows centred on y, skipping any that fall outside the image.
    for (int row = y - 2; row <= y + 2; ++row) {
        if (row >= 0 && row < image.height() && near(image.pixel(x, row), colour)) return true;
    }
    return false;
}

// Pixels of a colour in a column of an image, between two rows.
int inColumn(const QImage& image, int x, int top, int bottom, const QColor& colour) {
    int count = 0;
    // Both ends are clamped to the image and both are inclusive.
    for (int y = std::max(top, 0); y <= std::min(bottom, image.height() - 1); ++y) {
        count += near(image.pixel(x, y), colour) ? 1 : 0;
    }
    return count;
}

// The first row returned is the header; each CRLF-ended line is split into its fields.
std::vector<std::vector<std::string>> csvRows(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : crlfLines(readText(path))) rows.push_back(fields(line));
    return rows;
}

}  // namespace

class TrendWindowTest : public QObject {
    Q_OBJECT

private:
    // Holds History.sqlite and the files the export tests write; cleanup deletes the database
    // files so each test starts empty.
    TempFolder folder;
    FakeEventClock clock;
    RecordingEventLog events;
    FakeNotifier notifier;
    SharedState state;
    // Both are rebuilt for each test. The window holds a reference to *history, so the window must
    // be destroyed first.
    std::unique_ptr<History> history;
    std::unique_ptr<TrendWindow> window;
    // A copy of every sample fed, in the order fed, from which the CSV test builds its expected
    // rows.
    struct Fed {
        int slot;
        std::int64_t t;
        double pv, sv;
    };
    std::vector<Fed> fed;

    void feed(const LiveSample& sample) {
        history->sampleTaken(sample);
        fed.push_back({sample.slot, sample.timeMs, sample.pv, sample.sv});
    }

    // Ten minutes of two meters, a sample each a second.
    void feedTenMinutes() {
        // The stepped meter gets a sample at every whole second: PV 100 before 300 s and 200 from
        // then on, with A1 lit for 320 s to 399 s.
        for (std::int64_t s = 0; s < 600; ++s) {
            const std::int64_t t = kT0 + s * kSecond;
            feed(sampleOf(kStepped, t, s < 300 ? 100.0 : 200.0, 150.0, s >= 320 && s < 400));
            // The gapped meter is marked as not answering at 200.5 s, just after its last sample
            // at 199.3 s, so the span from then until 400.3 s is silence.
            if (s == 200) history->answeringChanged(kGapped, false, t + 500);
            // The 300 ms offset keeps every time distinct and ascending in the order fed. The CSV
            // test relies on this when it compares rows in fed order.
            if (s < 200 || s >= 400) feed(sampleOf(kGapped, t + 300, 50.0, 60.0));
        }
        // Waits until every sample is written, so the window's queries see all of them.
        QVERIFY(history->flush(10s));
    }

    void openWindow() {
        // The window reads "now" from the fake clock, so its live end is clock.ms.
        window = std::make_unique<TrendWindow>(*history, state, [this] { return clock.ms; });
        window->resize(1100, 600);
        QSignalSpy drawn(window.get(), &TrendWindow::drawn);
        // Both meters are shown before the first drawing, so that drawing already includes them.
        window->showAllMeters();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        waitDrawn();
    }

    void waitDrawn() {
        // Waits up to 10 s for a first drawing, then keeps absorbing redrawings until 300 ms pass
        // with none.
        QSignalSpy drawn(window.get(), &TrendWindow::drawn);
        QVERIFY(drawn.wait(10000));
        // A layout done by the first drawing changes the plot's width: its buckets are asked anew.
        while (drawn.wait(300)) {
        }
    }

    // Grabs the overlaid view as rendered, with axes and frame, so pixel coordinates match those
    // from plotRect and xOf.
    QImage chartImage() { return window->overlaidView()->grab().toImage(); }

    // The view's y of a value, and the plot's rows.
    int yOf(TrendView* view, double value) {
        // The x passed in is irrelevant; only the y of the value is used. It is mapped chart to
        // scene to view, then rounded to a pixel row.
        const QPointF inChart = view->trend()->positionOf(static_cast<double>(kT0), value);
        return static_cast<int>(std::lround(view->mapFromScene(view->trend()->mapToScene(inChart)).y()));
    }
    QRect plotRect(TrendView* view) {
        // The plot area is mapped the same way, and the bounding rectangle of the mapped polygon
        // gives the plot in view pixels.
        const QRectF plot = view->trend()->plotArea();
        return view->mapFromScene(view->trend()->mapToScene(plot)).boundingRect();
    }

private Q_SLOTS:
    void initTestCase() { quietOffscreenWarnings(); }

    // Names the two slots the way the console would. Model, ID and description together make up
    // the list text, as in "No.1  T3 001  Furnace".
    void init() {
        for (const int slot : {kStepped, kGapped}) {
            Slot& s = state.slots[static_cast<std::size_t>(slot)];
            s.Slot_Model = "T3";
            s.Slot_ID = slot == kStepped ? "001" : "003";
            s.Slot_Station = slot == kStepped ? "1" : "3";
            s.Slot_Description = slot == kStepped ? "Furnace" : "Bath";
        }
        history = std::make_unique<History>(
            HistorySetup{.path = folder.file("History.sqlite"), .commitEvery = 20ms, .retryEvery = 50ms}, clock,
            events, notifier);
        // Setting the clock to 600 s after kT0 makes the live ten-minute span cover exactly the
        // fed samples.
        clock.ms = kT0 + 600 * kSecond;
        fed.clear();
    }

    void cleanup() {
        window.reset();
        history.reset();
        // Removes SQLite's write-ahead log and shared-memory files along with the database.
        std::filesystem::remove(folder.file("History.sqlite"));
        std::filesystem::remove(folder.file("History.sqlite-wal"));
        std::filesystem::remove(folder.file("History.sqlite-shm"));
    }

    void opensOnEveryMeterOverTheLastTenMinutesLive() {
        feedTenMinutes();
        openWindow();
        QCOMPARE(window->shownSlots(), (std::vector<int>{kStepped, kGapped}));
        QVERIFY(window->isLive());
        QCOMPARE(window->toMs(), clock.ms);
        QCOMPARE(window->fromMs(), clock.ms - 600 * kSecond);
        QVERIFY(window->spanButton(0)->isChecked());
        QCOMPARE(window->slotList()->item(0)->text(), QString("No.1  T3 001  Furnace"));
        QVERIFY(window->statusText().startsWith("Live: the last 10 min"));
        // About a pixel column a bucket, never more than a few points a column in a series.
        const QRect plot = plotRect(window->overlaidView());
        // The buckets must cover the ten minutes with at most about one bucket per pixel column.
        // For example, on a plot 1000 px wide, a bucket must be at least 600 ms.
        QVERIFY2(window->bucketMs() * plot.width() >= 600 * kSecond, std::to_string(window->bucketMs()).c_str());
        // A series may hold at most three points per pixel column.
        QVERIFY(window->lastTiming().mostPointsInASeries <= static_cast<std::size_t>(3 * plot.width()));
    }

    void aPvStepLandsWhereItsTimeIs() {
        feedTenMinutes();
        openWindow();
        TrendView* view = window->overlaidView();
        const QImage image = chartImage();
        const QColor colour = slotColour(kStepped);
        const int low = yOf(view, 100.0);
        const int high = yOf(view, 200.0);
        // The pixel column of the step at 300 s.
        const int step = static_cast<int>(std::lround(view->xOf(kT0 + 300 * kSecond)));
        const QRect plot = plotRect(view);
        // PV sits at 100 left of the step and at 200 right of it, and climbs in the step's column.
        int lastLow = -1;
        int firstHigh = -1;
        // Two pixels are skipped at each edge of the plot.
        for (int x = plot.left() + 2; x < plot.right() - 2; ++x) {
            if (lineAt(image, x, low, colour)) lastLow = x;
            if (firstHigh < 0 && lineAt(image, x, high, colour)) firstHigh = x;
        }
        // The last column at 100 and the first column at 200 must both lie within three pixels of
        // the step.
        QVERIFY2(std::abs(lastLow - step) <= 3, (std::to_string(lastLow) + " vs " + std::to_string(step)).c_str());
        QVERIFY2(std::abs(firstHigh - step) <= 3, (std::to_string(firstHigh) + " vs " + std::to_string(step)).c_str());
        // At least three quarters of the rows strictly between the two levels, with three rows
        // trimmed at each end, must be lit in the step's column. For example, if high is 100 and
        // low is 300, 145 of the rows 103 to 297 must be lit.
        QVERIFY(inColumn(image, step, high + 3, low - 3, colour) >= (low - high - 6) * 3 / 4);
        // A1 lit from 320 s to 400 s: its band right under the PV there, and nowhere else.
        const auto alarmed = [&](std::int64_t s) {
            // Reads the pixel five rows below the 200 line at second s and requires it to be
            // strongly red.
            const QRgb pixel = image.pixel(static_cast<int>(std::lround(view->xOf(kT0 + s * kSecond))), high + 5);
            return qRed(pixel) > 200 && qRed(pixel) - qGreen(pixel) > 60 && qRed(pixel) - qBlue(pixel) > 60;
        };
        QVERIFY(alarmed(330) && alarmed(360) && alarmed(390));
        // Seconds 310 and 410 lie just outside the 320 s to 400 s band, and second 100 lies before
        // the step.
        QVERIFY(!alarmed(310) && !alarmed(410) && !alarmed(100));
    }

    void aSilentMeterIsAGapWithNoLineAcrossIt() {
        feedTenMinutes();
        openWindow();
        TrendView* view = window->overlaidView();
        const QImage image = chartImage();
        const QColor colour = slotColour(kGapped);
        const QRect plot = plotRect(view);
        const auto drawn = [&](std::int64_t s) {
            return inColumn(image, static_cast<int>(std::lround(view->xOf(kT0 + s * kSecond))), plot.top(),
                            plot.bottom(), colour);
        };
        // Inside the silence, no pixel of the meter's colour appears anywhere in the plot's
        // column; outside it, some pixels do.
        for (const std::int64_t s : {210, 250, 300, 350, 390}) QCOMPARE(drawn(s), 0);
        for (const std::int64_t s : {50, 150, 190, 410, 500}) QVERIFY2(drawn(s) > 0, std::to_string(s).c_str());
    }

    void theCrosshairTellsEveryMetersValuesOrItsSilence() {
        feedTenMinutes();
        openWindow();
        TrendView* view = window->overlaidView();
        const QRect plot = plotRect(view);
        const auto pointAt = [&](std::int64_t s) {
            // Hovers over the viewport at the time of second s, halfway down the plot.
            QTest::mouseMove(view->viewport(),
                             QPoint(static_cast<int>(std::lround(view->xOf(kT0 + s * kSecond))), plot.center().y()));
            // When no readout is shown, a placeholder is returned so that a failure message shows
            // what happened.
            return window->readoutShown() ? window->readoutText() : QString("(no readout)");
        };
        const QString before = pointAt(100);
        QVERIFY2(before.contains("No.1: PV 100  SV 150"), qPrintable(before));
        QVERIFY2(before.contains("No.3: PV 50  SV 60"), qPrintable(before));
        // Only the hours and minutes of the time are checked.
        QVERIFY2(before.contains(QDateTime::fromMSecsSinceEpoch(kT0 + 100 * kSecond).toString("hh:mm:")),
                 qPrintable(before));
        const QString gap = pointAt(300);
        QVERIFY2(gap.contains("No.3: no answer"), qPrintable(gap));
        // Second 300 falls exactly on the step, so either value is accepted.
        QVERIFY2(gap.contains("No.1: PV 200") || gap.contains("No.1: PV 100"), qPrintable(gap));
        QVERIFY(view->crosshairShown());
    }

    void theWheelZoomsAndADragPansAwayFromThePresentAndADoubleClickReturns() {
        feedTenMinutes();
        openWindow();
        TrendView* view = window->overlaidView();
        const QRect plot = plotRect(view);
        const QPoint middle = plot.center();
        // The time under the plot's middle before zooming.
        const std::int64_t under = view->msAt(middle.x());
        // An angle delta of 240 is two notches. The expected 384 s comes from 600 s times 0.8
        // times 0.8.
        QWheelEvent wheel(middle, view->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
        QVERIFY(!window->isLive());
        QCOMPARE(window->toMs() - window->fromMs(), 384 * kSecond);  // 0.8 twice
        waitDrawn();
        // The zoom keeps the time under the cursor within two buckets of where it was.
        QVERIFY(std::abs(view->msAt(middle.x()) - under) < 2 * window->bucketMs());
        QVERIFY(window->liveButton()->isEnabled());
        QVERIFY(!window->spanButton(0)->isChecked());

        const std::int64_t from = window->fromMs();
        // A drag of 100 px to the right must move the span earlier.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, middle);
        QTest::mouseMove(view->viewport(), middle + QPoint(100, 0));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, middle + QPoint(100, 0));
        QVERIFY(window->fromMs() < from);  // dragged right: earlier
        // The clock is moved on 5 s so that returning to live can be seen to follow the new now,
        // while keeping the zoomed 384 s span.
        clock.advance(5 * kSecond);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, middle);
        QVERIFY(window->isLive());
        QCOMPARE(window->toMs(), clock.ms);
        QCOMPARE(window->toMs() - window->fromMs(), 384 * kSecond);
    }

    void aRowPerMeterEachWithItsOwnValueAxis() {
        feedTenMinutes();
        openWindow();
        window->setStacked(true);
        waitDrawn();
        const std::vector<TrendView*> rows = window->rowViews();
        QCOMPARE(rows.size(), std::size_t{2});
        const QValueAxis* stepped = rows[0]->trend()->valueAxis();
        const QValueAxis* gapped = rows[1]->trend()->valueAxis();
        QVERIFY(stepped->min() <= 100 && stepped->max() >= 200);
        // The gapped meter's own axis fits 50 to 60 and is not stretched toward the stepped
        // meter's 200.
        QVERIFY(gapped->min() <= 50 && gapped->max() >= 60 && gapped->max() < 100);
        QCOMPARE(rows[0]->trend()->title(), QString("No.1  T3 001  Furnace"));
        // Unticking a meter takes its row away.
        window->slotList()->item(1)->setCheckState(Qt::Unchecked);
        waitDrawn();
        QCOMPARE(window->rowViews().size(), std::size_t{1});
    }

    void typedLimitsHoldTheValueAxis() {
        feedTenMinutes();
        openWindow();
        // Autoscale is turned off before limits are typed.
        window->autoScaleBox()->setChecked(false);
        window->lowEdit()->setText("0");
        window->highEdit()->setText("400");
        // Return in the high field applies the limits, so the axis is read right after.
        QTest::keyClick(window->highEdit(), Qt::Key_Return);
        const QValueAxis* axis = window->overlaidView()->trend()->valueAxis();
        QCOMPARE(axis->min(), 0.0);
        QCOMPARE(axis->max(), 400.0);
        window->autoScaleBox()->setChecked(true);
        // Ticking autoscale again drops the typed 400, and the axis fits the data, whose peak is
        // 200.
        QVERIFY(axis->max() < 400.0);
    }

    void theExportedCsvHoldsTheSamplesOfTheSpanShown() {
        feedTenMinutes();
        openWindow();
        // Past span from 100 s to 450 s.
        window->showPast(kT0 + 100 * kSecond, kT0 + 450 * kSecond);
        waitDrawn();
        const std::string path = folder.file("span.csv");
        QSignalSpy exported(window.get(), &TrendWindow::exported);
        window->exportCsv(QString::fromStdString(path));
        QVERIFY(exported.wait(10000));
        QCOMPARE(exported.at(0).at(2).toString(), QString());
        const auto rows = csvRows(path);
        QVERIFY(!rows.empty());
        QCOMPARE(rows[0], (std::vector<std::string>{"Time", "No.1 PV", "No.1 SV", "No.3 PV", "No.3 SV"}));
        std::vector<std::vector<std::string>> expected;
        // Samples are kept from 100 s inclusive to 450 s exclusive, with times in UTC to the
        // millisecond and values to one decimal. No.1 fills the first pair of columns and No.3 the
        // second pair.
        for (const Fed& sample : fed) {
            if (sample.t < kT0 + 100 * kSecond || sample.t >= kT0 + 450 * kSecond) continue;
            const std::string time =
                QDateTime::fromMSecsSinceEpoch(sample.t).toUTC().toString("yyyy-MM-dd hh:mm:ss.zzz").toStdString();
            const std::string pv = QString::number(sample.pv, 'f', 1).toStdString();
            const std::string sv = QString::number(sample.sv, 'f', 1).toStdString();
            expected.push_back(sample.slot == kStepped ? std::vector<std::string>{time, pv, sv, "", ""}
                                                       : std::vector<std::string>{time, "", "", pv, sv});
        }
        // The header row is not counted.
        QCOMPARE(rows.size() - 1, expected.size());
        // The signal's second argument carries the number of samples saved.
        QCOMPARE(exported.at(0).at(1).toULongLong(), static_cast<qulonglong>(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            QVERIFY2(rows[i + 1] == expected[i], (std::to_string(i) + ": " + rows[i + 1][0]).c_str());
        }
        QVERIFY(window->noteText().contains("Saved " + QString::number(expected.size()) + " samples"));
    }

    void thePictureIsTheChartAsShown() {
        feedTenMinutes();
        openWindow();
        const QString path = QString::fromStdString(folder.file("trend.png"));
        QVERIFY(window->savePng(path));
        const QImage saved(path);
        // The PNG is the view at device pixels, so its size is the view's size times the ratio.
        QCOMPARE(saved.size(), window->overlaidView()->size() * window->devicePixelRatio());
        // A path inside a folder that does not exist must fail and say so in the note.
        QVERIFY(!window->savePng(QString::fromStdString(folder.file("no folder/trend.png"))));
        QVERIFY(window->noteText().startsWith("Cannot write"));
    }

    void saysSoWhenTheHistoryIsOff() {
        // Applied before any sample is fed or the window is opened.
        history->apply(HistoryOptions{false, 30});
        openWindow();
        QVERIFY2(window->statusText().contains("The history is off"), qPrintable(window->statusText()));
    }

    // An hour of one meter polled ten times a second: each series is fed at most a few points
    // per pixel column, whatever the samples.
    void aSeriesGetsAFewPointsAPixelColumnAtMost() {
        // One hour at 100 ms per sample, 36,000 samples ending at clock.ms. The (i % 7) - (i % 13)
        // term makes PV vary from sample to sample.
        for (std::int64_t i = 0; i < 36'000; ++i) {
            feed(sampleOf(kStepped, clock.ms - 3'600'000 + i * 100, 100.0 + (i % 7) - (i % 13), 150.0));
        }
        QVERIFY(history->flush(10s));
        openWindow();
        window->chooseSpan(TrendWindow::kSpans[1]);
        waitDrawn();
        const int width = plotRect(window->overlaidView()).width();
        const std::size_t most = window->lastTiming().mostPointsInASeries;
        // A series must get more than half a point per pixel column and no more than three.
        QVERIFY2(most > static_cast<std::size_t>(width) / 2 && most <= static_cast<std::size_t>(3 * width),
                 (std::to_string(most) + " points over " + std::to_string(width)).c_str());
    }
};

QTEST_MAIN(TrendWindowTest)
#include "trend_window_test.moc"
