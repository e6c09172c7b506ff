/*
 * Moves the History settings between Dalmora.ini and the History tab. readHistoryOptions and
 * writeHistoryOptions alone know the two keys, and the page's load and save go only through them,
 * so every reader of the file agrees on keys, defaults and ranges.
 */
#include "app/history_options_page.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QSettings>
#include <QSpinBox>

#include "app/dalmora_ini.h"

namespace dalmora {

namespace {
const QString kEnabledKey = "History/Enabled";
const QString kKeepDaysKey = "History/KeepDays";
}  // namespace

// A missing or unreadable key takes the value of a default-built HistoryOptions. A KeepDays
// outside kMinKeepDays..kMaxKeepDays does too: it becomes the default, not the nearest bound.
HistoryOptions readHistoryOptions(const QSettings& ini) {
    const HistoryOptions defaults;
    HistoryOptions options;
    options.enabled = flag(ini, kEnabledKey, defaults.enabled);
    options.keepDays =
        boundedInt(ini, kKeepDaysKey, defaults.keepDays, HistoryOptions::kMinKeepDays, HistoryOptions::kMaxKeepDays);
    return options;
}

void writeHistoryOptions(QSettings& ini, const HistoryOptions& options) {
    ini.setValue(kEnabledKey, options.enabled);
    ini.setValue(kKeepDaysKey, options.keepDays);
}

HistoryOptionsPage::HistoryOptionsPage(QWidget* parent) : OptionsPage(parent) {
    setObjectName("Options_History");
    auto* form = new QFormLayout(this);
    enabled_ = new QCheckBox("Keep every live value in History.sqlite", this);
    enabled_->setObjectName("History_Enabled");
    form->addRow(enabled_);
    keepDays_ = new QSpinBox(this);
    keepDays_->setObjectName("History_KeepDays");
    keepDays_->setRange(HistoryOptions::kMinKeepDays, HistoryOptions::kMaxKeepDays);
    keepDays_->setSuffix(" days");
    form->addRow("Keep samples for", keepDays_);
    auto* note = new QLabel("Older samples are removed; record files are kept as they are.", this);
    note->setWordWrap(true);
    form->addRow(note);
    // The day count only matters while history is kept, so it greys out with the box. load sets
    // the enabled state as well, since setChecked emits toggled only when the state changes.
    connect(enabled_, &QCheckBox::toggled, keepDays_, &QWidget::setEnabled);
}

void HistoryOptionsPage::load(QSettings& ini) {
    const HistoryOptions options = readHistoryOptions(ini);
    enabled_->setChecked(options.enabled);
    keepDays_->setValue(options.keepDays);
    keepDays_->setEnabled(options.enabled);
}

void HistoryOptionsPage::save(QSettings& ini) {
    writeHistoryOptions(ini, HistoryOptions{enabled_->isChecked(), keepDays_->value()});
}

}  // namespace dalmora
