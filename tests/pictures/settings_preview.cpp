// settings_preview FOLDER SERIAL.png PANEL.png MAIN.png
// The console on FOLDER (a program folder whose COM1 leads to the simulator): the serial settings
// as they open, the panel settings after a full Auto Scan with the first find at the line's baud
// that no slot holds given to a free slot as a double click does, and the main window polling it
// once the panel settings are closed.

#include <QApplication>

#include <algorithm>
#include <string>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "app/console.h"
#include "console/qt/main_window.h"
#include "console/shared_state.h"
#include "settings/fm_serial_setting.h"
#include "settings/fm_table_setting.h"

using namespace dalmora;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 5) return 2;
    QApplication::setFont(QFont("DejaVu Sans Mono", 9));
    SharedState state;
    Console console(state, QString::fromLocal8Bit(argv[1]));
    MainWindow& window = console.window();
    window.load();
    window.show();
    const QString serialShot = QString::fromLocal8Bit(argv[2]);
    const QString panelShot = QString::fromLocal8Bit(argv[3]);
    const QString mainShot = QString::fromLocal8Bit(argv[4]);

    QTimer::singleShot(1500, [&] {
        window.openSerialSetting();
        QTimer::singleShot(500, [&] {
            window.serialSetting()->grab().save(serialShot);
            window.serialSetting()->close();
            window.openTableSetting();
            window.tableSetting()->findChild<QPushButton*>("Command1")->click();
            auto* poll = new QTimer(&app);
            QObject::connect(poll, &QTimer::timeout, [&, poll] {
                FM_TableSetting* table = window.tableSetting();
                if (table->findChild<QPushButton*>("Command1")->text() != "Start") return;
                poll->stop();
                auto* list = table->findChild<QTreeWidget*>("ListView1");
                for (int station = 1; station <= 255; ++station) {
                    const bool held = std::any_of(state.slots.begin(), state.slots.end(), [station](const Slot& s) {
                        return s.Slot_Station == std::to_string(station);
                    });
                    if (!held && !list->topLevelItem(station - 1)->text(1).startsWith("---")) {
                        table->assignFromScan(station, 0);
                        break;
                    }
                }
                list->scrollToItem(list->topLevelItem(0), QAbstractItemView::PositionAtTop);
                QTimer::singleShot(300, [&] {
                    window.tableSetting()->grab().save(panelShot);
                    window.tableSetting()->close();
                    QTimer::singleShot(4000, [&] {
                        window.grab().save(mainShot);
                        QApplication::quit();
                    });
                });
            });
            poll->start(200);
        });
    });
    return QApplication::exec();
}
