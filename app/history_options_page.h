#pragma once

#include "app/options_page.h"
#include "history/history_options.h"

class QCheckBox;
class QSpinBox;

namespace dalmora {

[[nodiscard]] HistoryOptions readHistoryOptions(const QSettings& ini);
void writeHistoryOptions(QSettings& ini, const HistoryOptions& options);

// The History tab: whether every live value is kept, and for how many days.
class HistoryOptionsPage final : public OptionsPage {
    Q_OBJECT
public:
    explicit HistoryOptionsPage(QWidget* parent = nullptr);

    [[nodiscard]] QString title() const override { return "History"; }
    void load(QSettings& ini) override;
    void save(QSettings& ini) override;

    [[nodiscard]] QCheckBox* enabledBox() const { return enabled_; }
    [[nodiscard]] QSpinBox* keepDaysBox() const { return keepDays_; }

private:
    QCheckBox* enabled_;
    QSpinBox* keepDays_;
};

}  // namespace dalmora
