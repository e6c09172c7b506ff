#pragma once

#include <QWidget>

#include <array>
#include <string>

#include "console/engine_host.h"
#include "console/shared_state.h"
#include "settings/console_access.h"

class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace dalmora {

// `FM_TableSetting`, "Panel Settings": model, ID and description of the sixteen slots, taken over
// when the window closes, and the Auto Scan list that the engine fills while it probes the line.
// Modeless; deletes itself when closed.
class FM_TableSetting final : public QWidget, public ScanList {
    Q_OBJECT

public:
    explicit FM_TableSetting(ConsoleAccess console, QWidget* parent = nullptr);

    // ScanList
    void setCell(int row, int column, const std::string& text) override;
    void selectRow(int row) override;
    void scrollToRow(int row) override;
    void setStartStopCaption(const std::string& text) override;

    // `Command1`: "Start" begins a scan, "Stop" gives the line back at once.
    void startOrStop();
    // A double click on the scan row of `station`: its meter goes into the first free frame.
    void assignFromScan(int station, int column = -1);

    // The scan's progress as shown: probes judged, of 1020.
    [[nodiscard]] int scanProgress() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    void buildScanList();
    void takeOverAssignments();

    ConsoleAccess console_;
    std::array<QComboBox*, kSlotCount> models_{};
    std::array<QComboBox*, kSlotCount> ids_{};
    std::array<QLineEdit*, kSlotCount> describes_{};
    QTreeWidget* list_ = nullptr;
    QPushButton* startStop_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    int found_ = 0;  // cells of this scan that name a model
    bool closed_ = false;
};

}  // namespace dalmora
