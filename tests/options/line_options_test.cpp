// The Line tab's setting in Dalmora.ini: the poll timing, read back as written, and a damaged or
// missing value read as the design's.

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/line_options_page.h"

using namespace dalmora;

class LineOptionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pollTimingReadsBackAsWritten() {
        QTemporaryDir folder;
        for (const PollTiming timing : {PollTiming::Fast, PollTiming::AsDesigned}) {
            {
                // The writer sits in its own scope so that its QSettings is destroyed, and its
                // values flushed to the file, before a second instance reads them back.
                QSettings ini(folder.filePath("Dalmora.ini"), QSettings::IniFormat);
                writePollTiming(ini, timing);
            }
            const QSettings ini(folder.filePath("Dalmora.ini"), QSettings::IniFormat);
            QCOMPARE(readPollTiming(ini), timing);
        }
    }

    void anythingButFastIsTheDesignsTiming() {
        // Each row pairs a raw line under [Line] with the timing expected. Surrounding spaces and
        // letter case are tolerated for Fast. An empty group, a near-miss such as Faster, and a
        // number all fall back to AsDesigned.
        const struct {
            const char* line;
            PollTiming timing;
        } rows[] = {
            {"", PollTiming::AsDesigned},
            {"PollTiming=Fast", PollTiming::Fast},
            {"PollTiming= fast ", PollTiming::Fast},
            {"PollTiming=AsDesigned", PollTiming::AsDesigned},
            {"PollTiming=Faster", PollTiming::AsDesigned},
            {"PollTiming=1", PollTiming::AsDesigned},
        };
        for (const auto& row : rows) {
            // A new folder for each row, so no row reads a file left by the one before it.
            QTemporaryDir folder;
            QFile file(folder.filePath("Dalmora.ini"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("[Line]\n") + row.line + "\n");
            file.close();
            const QSettings ini(file.fileName(), QSettings::IniFormat);
            QCOMPARE(readPollTiming(ini), row.timing);
        }
    }
};

QTEST_MAIN(LineOptionsTest)
#include "line_options_test.moc"
