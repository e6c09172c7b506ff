#pragma once

#include <QLabel>
#include <QWidget>

#include <vector>

#include "paramsets/window_sets.h"

class QCheckBox;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace dalmora {

// A parameter set beside the meter of a parameter window: one row per register with a tick box
// for each that can be written and differs. It shows what the window gives it and hands Write,
// Cancel and its closing back; the window runs the writes.
class SetCompareWindow final : public QWidget {
    Q_OBJECT

public:
    // Columns of the table.
    enum Column { kTick, kRegister, kCaption, kMeter, kFile, kDiffers, kNote, kColumnCount };

    SetCompareWindow(const QString& title, QWidget* owner);

    void setHeading(const QString& text);
    // The rows anew, each tick box ticked.
    void showRows(const std::vector<paramsets::CompareRow>& rows);
    // The registers whose boxes are ticked, in the table's order.
    [[nodiscard]] std::vector<int> ticked() const;
    // While a set is written: Write, the tick boxes and the table's filter wait; Cancel works.
    void setWriting(bool writing, int total);
    void setProgress(int done);
    void setStatus(const QString& text);

    [[nodiscard]] QTableWidget* table() const { return table_; }
    [[nodiscard]] QPushButton* writeButton() const { return write_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancel_; }
    [[nodiscard]] QProgressBar* progressBar() const { return progress_; }
    [[nodiscard]] QString heading() const { return heading_->text(); }
    [[nodiscard]] QString status() const { return status_->text(); }
    [[nodiscard]] QString count() const { return count_->text(); }

Q_SIGNALS:
    void writeRequested();
    void cancelRequested();
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showOnlyDifferences(bool only);
    void countTicks();

    QLabel* heading_ = nullptr;
    QCheckBox* onlyDifferences_ = nullptr;
    QLabel* count_ = nullptr;
    QTableWidget* table_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* write_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::vector<paramsets::CompareRow> rows_;
    bool writing_ = false;
};

}  // namespace dalmora
