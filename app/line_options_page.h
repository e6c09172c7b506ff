#pragma once

#include "app/options_page.h"
#include "console/poll_timing.h"

class QRadioButton;

namespace dalmora {

// The poll timing as Dalmora.ini keeps it; anything but "Fast" is the design's.
[[nodiscard]] PollTiming readPollTiming(const QSettings& ini);
void writePollTiming(QSettings& ini, PollTiming timing);

// The Line tab: how the engine waits for the meters' answers.
class LineOptionsPage final : public OptionsPage {
    Q_OBJECT
public:
    explicit LineOptionsPage(QWidget* parent = nullptr);

    [[nodiscard]] QString title() const override { return "Line"; }
    void load(QSettings& ini) override;
    void save(QSettings& ini) override;

    [[nodiscard]] QRadioButton* asDesignedButton() const { return asDesigned_; }
    [[nodiscard]] QRadioButton* fastButton() const { return fast_; }

private:
    QRadioButton* asDesigned_;
    QRadioButton* fast_;
};

}  // namespace dalmora
