// The parameter-set commands of a parameter window: "Save File" keeps the meter as the window last
// read it in a .par file; "Open File" and "Copy to..." show a set beside the meter, and "Write"
// there writes the ticked registers, each through the same commit as Enter. No nested event
// loop: the dialogs and the questions are shown and answer through signals.
#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "console/engine.h"
#include "console/notifier.h"
#include "console/shared_state.h"
#include "drivers/register_maps.h"
#include "link/text.h"
#include "paramsets/qt/set_file.h"
#include "paramsets/set_writer.h"
#include "paramwin/parameter_window.h"
#include "paramwin/set_compare_window.h"

namespace dalmora {

namespace {

// "(*.par)|*.par" as a Qt name filter: the text shown is the pattern itself.
const QString kParameterFilter = "(*.par)";
constexpr std::string_view kOpenTitle = "Open File";
constexpr std::string_view kSaveTitle = "Save File";

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QFileDialog* fileDialog(QWidget* parent, const QString& title, QFileDialog::AcceptMode mode) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(mode);
    dialog->setNameFilter(kParameterFilter);
    dialog->setDefaultSuffix("par");
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The question about an existing file is the command's own.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    return dialog;
}

bool polling(std::uint8_t engineState) {
    return engineState == engine_state::kStartPolling || engineState == engine_state::kValuesSend ||
           engineState == engine_state::kValuesCheck;
}

}  // namespace

const ModelMap& ParameterWindow::modelMap() const {
    return *register_maps::findModelMap(layout_.model);
}

SetCompareWindow* ParameterWindow::comparison() const {
    return compare_;
}

paramsets::ParameterSet ParameterWindow::meterSet() const {
    const Slot& slot = state_.slots.at(static_cast<std::size_t>(state_.Window_Slot));
    const QString version = QCoreApplication::applicationVersion();
    paramsets::SetHeading heading{std::string(trimmed(slot.Slot_Station)), slot.Slot_Description,
                                  QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString(),
                                  ("Dalmora " + version).trimmed().toStdString()};
    return paramsets::setOfWindow(layout_, modelMap(), *this, std::move(heading));
}

void ParameterWindow::updateCommands() {
    const bool writing = run_ != nullptr && run_->state() == paramsets::SetWriter::State::Writing;
    const bool meterRead = readAllDecoded_ && polling(state_.Engine_State) && !writing;
    buttons_[1]->setEnabled(engine_.portIsOpen() && !writing);
    buttons_[2]->setEnabled(meterRead);
    copyButton_->setEnabled(meterRead && !paramsets::cloneTargets(state_, state_.Window_Slot).empty());
}

void ParameterWindow::Save_File() {
    // What the window shows now is what goes into the file, whatever the meter does meanwhile.
    paramsets::ParameterSet set = meterSet();
    QFileDialog* dialog = fileDialog(this, "Save As", QFileDialog::AcceptSave);
    connect(dialog, &QFileDialog::fileSelected, this, [this, set](const QString& path) {
        parameterFile_ = path;
        if (!QFileInfo::exists(path)) {
            saveSet(path, set);
            return;
        }
        auto* question = new QMessageBox(QMessageBox::Warning, "Warning!", " Exit ,Over Write ?" + path,
                                         QMessageBox::Yes | QMessageBox::No, this);
        question->setObjectName("Question_OverWrite");
        question->setAttribute(Qt::WA_DeleteOnClose);
        connect(question, &QMessageBox::buttonClicked, this, [this, question, path, set](QAbstractButton* button) {
            if (question->standardButton(button) == QMessageBox::Yes) saveSet(path, set);
        });
        question->show();
    });
    dialog->show();  // Cancel ends the command without a word
}

void ParameterWindow::saveSet(const QString& path, const paramsets::ParameterSet& set) {
    if (const std::optional<std::string> failure = paramsets::writeSetFile(path, set)) {
        notifier_.beep();
        notifier_.showMessage({std::string(kSaveTitle), 0, state_.Window_Slot, {}},
                              "The parameters were not saved: " + *failure + "\r\n" + path.toStdString() +
                                  " is as it was before.",
                              MessageIcon::Exclamation);
        return;
    }
    setStatus("Save File ," + path.toStdString());
}

void ParameterWindow::Open_File() {
    QFileDialog* dialog = fileDialog(this, "Open", QFileDialog::AcceptOpen);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        parameterFile_ = path;
        if (!QFileInfo::exists(path)) {
            Open_File();  // asked again
            return;
        }
        openSetFile(path);
    });
    dialog->show();
}

void ParameterWindow::refuseFile(const QString& path, const std::string& why) {
    notifier_.beep();
    notifier_.showMessage({std::string(kOpenTitle), 0, state_.Window_Slot, {}}, why + "\r\n" + path.toStdString(),
                          MessageIcon::Exclamation);
}

// A file that cannot be read, holds no set or holds another model's is refused, saying which;
// nothing goes to the meter.
void ParameterWindow::openSetFile(const QString& path) {
    const paramsets::SetFile file = paramsets::readSetFile(path);
    switch (file.outcome) {
        case paramsets::SetFile::Outcome::Unreadable:
            refuseFile(path, "The file cannot be read: " + file.why);
            return;
        case paramsets::SetFile::Outcome::NotASet:
            refuseFile(path, "The file is not a parameter set: " + file.why);
            return;
        case paramsets::SetFile::Outcome::Read:
            break;
    }
    if (file.set->model != layout_.model) {
        refuseFile(path, "The file holds the parameters of a " + file.set->model + " meter, not of a " +
                             std::string(layout_.model) + ".");
        return;
    }
    compareWith(*file.set, "file " + path.toStdString());
}

void ParameterWindow::compareWith(paramsets::ParameterSet set, std::string source) {
    if (run_ != nullptr) return;
    compared_ = Compared{std::move(set), std::move(source)};
    compareRows_.clear();
    if (compare_ == nullptr) {
        compare_ = new SetCompareWindow(windowTitle() + " - Compare", this);
        connect(compare_, &SetCompareWindow::writeRequested, this, &ParameterWindow::startWriting);
        connect(compare_, &SetCompareWindow::cancelRequested, this, [this] {
            if (run_ != nullptr) run_->cancel();
        });
        connect(compare_, &SetCompareWindow::closing, this, &ParameterWindow::endComparison);
    }
    compare_->showRows({});
    compare_->setStatus({});
    compare_->setHeading(qs(paramsets::comparisonHeading(compared_->set, compared_->source, state_, state_.Window_Slot)) +
                         "\nReading the meter ...");
    compare_->show();
    compare_->raise();
    // The meter's values as they are now, not as they were when the window opened.
    readAllParameters();
}

void ParameterWindow::showComparison() {
    if (!compared_ || compare_ == nullptr) return;
    QString heading = qs(paramsets::comparisonHeading(compared_->set, compared_->source, state_, state_.Window_Slot));
    if (!readAllDecoded_) {
        compare_->setHeading(heading + "\nThe meter was not read: " + statusText(2) +
                             " Read All Parameters to compare again.");
        return;
    }
    compare_->setHeading(heading);
    compareRows_ = paramsets::compare(compared_->set, meterSet(), layout_, modelMap());
    compare_->showRows(compareRows_);
}

void ParameterWindow::startWriting() {
    if (!compared_ || compare_ == nullptr || run_ != nullptr) return;
    std::vector<paramsets::SetEntry> entries;
    for (const int reg : compare_->ticked()) {
        for (const paramsets::CompareRow& row : compareRows_) {
            if (row.reg == reg) entries.push_back({reg, row.fileText});
        }
    }
    if (entries.empty()) return;
    run_ = std::make_unique<paramsets::SetWriter>(engine_, *this, modelMap(), std::move(entries), compared_->source);
    compare_->setWriting(true, run_->total());
    compare_->setStatus("Writing ...");
    updateCommands();
    advanceRun();
}

void ParameterWindow::writeEnded(const WriteEnd& end) {
    if (run_ == nullptr) return;
    run_->ended(end);
    if (compare_ != nullptr) compare_->setProgress(run_->written());
    // The engine is in the middle of its step: the next write is committed after it.
    QTimer::singleShot(0, this, &ParameterWindow::advanceRun);
}

void ParameterWindow::advanceRun() {
    if (run_ == nullptr || run_->waiting() || readAllAfterRun_) return;
    if (run_->writeNext()) {
        updateCommands();
        return;
    }
    finishRun();
}

// The run is over: say how, then read what the meter now holds; its answer refreshes the table.
void ParameterWindow::finishRun() {
    if (run_->state() == paramsets::SetWriter::State::Writing) return;
    if (compare_ != nullptr) {
        compare_->setWriting(false, run_->total());
        compare_->setProgress(run_->written());
        compare_->setStatus(qs(run_->outcome()));
    }
    readAllAfterRun_ = true;
    updateCommands();
    readAllParameters();
}

void ParameterWindow::endComparison() {
    if (run_ != nullptr) run_->cancel();
    compared_.reset();
    compareRows_.clear();
}

void ParameterWindow::Copy_To() {
    auto* menu = new QMenu(this);
    menu->setObjectName("Menu_CopyTo");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const paramsets::CloneTarget& target : paramsets::cloneTargets(state_, state_.Window_Slot)) {
        const int slot = target.slot;
        menu->addAction(qs(target.label), this, [this, slot] { copyTo(slot); });
    }
    menu->popup(copyButton_->mapToGlobal(QPoint(0, copyButton_->height())));
}

// This meter's set into the window of the other slot: this window closes (one is open at a time),
// the other opens and compares the set with its meter after its Read All.
void ParameterWindow::copyTo(int slot) {
    if (!openOther_ || run_ != nullptr) return;
    paramsets::ParameterSet set = meterSet();
    const Slot& from = state_.slots.at(static_cast<std::size_t>(state_.Window_Slot));
    std::string source = "No." + std::to_string(state_.Window_Slot + 1) + " Slot ; ID = " +
                         std::string(trimmed(from.Slot_Station));
    const OpenWindow open = openOther_;
    close();
    if (ParameterWindow* other = open(slot)) other->compareWith(std::move(set), std::move(source));
}

}  // namespace dalmora
