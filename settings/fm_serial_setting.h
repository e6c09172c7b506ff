#pragma once

#include <QWidget>

#include <array>

#include "console/shared_state.h"
#include "settings/console_access.h"

class QComboBox;
class QPushButton;
class QTreeWidget;

namespace dalmora {

// `FM_SerialSetting`, "Serial Setting": the computer's COM ports, the port and line settings,
// and applying them to the running console (port reopened, record 1 saved, polling restarted or
// stopped). Modeless; deletes itself when closed.
class FM_SerialSetting final : public QWidget {
    Q_OBJECT

public:
    explicit FM_SerialSetting(ConsoleAccess console, QWidget* parent = nullptr);
    ~FM_SerialSetting() override;

    // "Search": lists every device whose name holds "COM" as its "Name" and "Number" cells.
    void Read_ComPort_Control();
    // "Close": applies the combos' texts to the console.
    void Control_RS232_Setting_Ok();
    // "Cancel": the last applied settings, in memory and in the combos.
    void cancel();

private:
    enum Field { kPort, kBaud, kStop, kData, kParity, kFieldCount };

    void load();
    void onListClicked();
    void onComboChosen(Field field);
    void updateButtons();
    [[nodiscard]] std::array<std::string, kFieldCount> comboTexts() const;
    void setCombos(const SerialSettings& settings);
    void takeCombos();

    ConsoleAccess console_;
    SerialSettings copy_;  // the last applied values
    QTreeWidget* list_ = nullptr;
    std::array<QComboBox*, kFieldCount> combos_{};
    QPushButton* search_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace dalmora
