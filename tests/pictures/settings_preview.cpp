// settings_preview FOLDER SERIAL.png PANEL.png
// The console on FOLDER (a program folder whose COM1 leads to the simulator): the serial settings
// as they open, and the panel settings after a full Auto Scan with the first find given to a free
// slot by a double click.

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "console/qt/main_window.h"
#include "console/shared_state.h"
#include "settings/fm_serial_setting.h"
#include "settings/fm_table_setting.h"

using namespace dalmora;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 4) return 2;
    QApplication::setFont(QFont("DejaVu Sans Mono", 9));
    SharedState state;
    MainWindow window(state, QString::fromLocal8Bit(argv[1]));
    window.load();
    window.show();
    const QString serialShot = QString::fromLocal8Bit(argv[2]);
    const QString panelShot = QString::fromLocal8Bit(argv[3]);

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
                    QTreeWidgetItem* row = list->topLevelItem(station - 1);
                    for (int c = 1; c <= 4; ++c) {
                        if (row->text(c) == "T3" && c == 2) {
                            table->assignFromScan(station, c - 1);
                            list->scrollToItem(row, QAbstractItemView::PositionAtCenter);
                        }
                    }
                }
                QTimer::singleShot(300, [&] {
                    window.tableSetting()->grab().save(panelShot);
                    QApplication::quit();
                });
            });
            poll->start(200);
        });
    });
    return QApplication::exec();
}
