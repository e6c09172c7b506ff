/*
 * Keeps the Line/PollTiming key of Dalmora.ini and shows it as two radio buttons, each above an
 * explanation of how the engine waits. The file holds the word "AsDesigned" or "Fast": load turns
 * it into a checked button, and save turns the checked button back into the word.
 */
#include "app/line_options_page.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

namespace dalmora {

namespace {
const QString kPollTimingKey = "Line/PollTiming";
const QString kAsDesigned = "AsDesigned";
const QString kFast = "Fast";

// Indented and wrapping, so each explanation reads as belonging to the button above it.
QLabel* explanation(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setIndent(20);
    return label;
}
}  // namespace

// Only "Fast" picks Fast, in any letter case and with surrounding spaces, so " fast " counts. A
// missing key, empty text or any other word gives AsDesigned.
PollTiming readPollTiming(const QSettings& ini) {
    return ini.value(kPollTimingKey).toString().trimmed().compare(kFast, Qt::CaseInsensitive) == 0
               ? PollTiming::Fast
               : PollTiming::AsDesigned;
}

void writePollTiming(QSettings& ini, PollTiming timing) {
    ini.setValue(kPollTimingKey, timing == PollTiming::Fast ? kFast : kAsDesigned);
}

LineOptionsPage::LineOptionsPage(QWidget* parent) : OptionsPage(parent) {
    setObjectName("Options_Line");
    auto* box = new QGroupBox("Poll timing", this);
    asDesigned_ = new QRadioButton("As designed", box);
    asDesigned_->setObjectName("Line_AsDesigned");
    fast_ = new QRadioButton("Fast", box);
    fast_->setObjectName("Line_Fast");
    // The group keeps the two buttons exclusive: checking one unchecks the other.
    auto* choice = new QButtonGroup(this);
    choice->addButton(asDesigned_);
    choice->addButton(fast_);

    auto* column = new QVBoxLayout(box);
    column->addWidget(asDesigned_);
    column->addWidget(explanation("Every answer is given the whole wait of the baud rate: 100 ms a meter at 19200 "
                                  "baud, 600 ms at 2400.",
                                  box));
    column->addWidget(fast_);
    column->addWidget(explanation("An answer is read as soon as it is complete and the line has been quiet for 3.5 "
                                  "characters, and the next request goes out at once. A meter that does not answer, "
                                  "or answers short, is still given the whole wait.",
                                  box));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(new QLabel("Applies when the window is closed with OK.", this));
    layout->addStretch(1);
}

// One button is always checked after load, since readPollTiming yields one of the two timings and
// nothing else.
void LineOptionsPage::load(QSettings& ini) {
    (readPollTiming(ini) == PollTiming::Fast ? fast_ : asDesigned_)->setChecked(true);
}

// Whatever is not Fast is saved as AsDesigned, so the file only ever receives one of the two
// words.
void LineOptionsPage::save(QSettings& ini) {
    writePollTiming(ini, fast_->isChecked() ? PollTiming::Fast : PollTiming::AsDesigned);
}

}  // namespace dalmora
