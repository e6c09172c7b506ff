// The parameter-file commands of a parameter window. Their buttons are disabled from opening to
// closing: a parameter file has no content yet, so both steps that would carry the window's
// values are empty. What the commands do when they run is kept here, without a nested event
// loop: the dialogs and the question are shown and answer through signals.
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "console/engine.h"
#include "console/shared_state.h"
#include "paramwin/parameter_window.h"

namespace dalmora {

namespace {

constexpr int kFileCommandHeight = 7755;  // twips
// "(*.par)|*.par" as a Qt name filter: the text shown is the pattern itself.
const QString kParameterFilter = "(*.par)";

QFileDialog* fileDialog(QWidget* parent, const QString& title, QFileDialog::AcceptMode mode) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(mode);
    dialog->setNameFilter(kParameterFilter);
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The question about an existing file is the command's own.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    return dialog;
}

// Opened for random access and closed again: a missing file is created empty, an existing one
// is left as it is. The step that would write or read the values does nothing.
void touchForRandomAccess(const QString& path, QIODevice::OpenMode mode) {
    QFile file(path);
    if (file.open(mode)) file.close();
}

}  // namespace

void ParameterWindow::Save_File() {
    QFileDialog* dialog = fileDialog(this, "Save As", QFileDialog::AcceptSave);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        parameterFile_ = path;
        if (!QFileInfo::exists(path)) {
            touchForRandomAccess(path, QIODevice::ReadWrite);
            return;
        }
        auto* question = new QMessageBox(QMessageBox::Warning, "Warning!", " Exit ,Over Write ?" + path,
                                         QMessageBox::Yes | QMessageBox::No, this);
        question->setAttribute(Qt::WA_DeleteOnClose);
        connect(question, &QMessageBox::buttonClicked, this, [this, question](QAbstractButton* button) {
            if (question->standardButton(button) == QMessageBox::Yes) {
                touchForRandomAccess(parameterFile_, QIODevice::ReadWrite);
            }
        });
        question->show();
    });
    dialog->show();  // Cancel ends the command without a word
}

void ParameterWindow::Open_File() {
    QFileDialog* dialog = fileDialog(this, "Open", QFileDialog::AcceptOpen);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        parameterFile_ = path;
        if (!QFileInfo::exists(path)) {
            Open_File();  // asked again
            return;
        }
        touchForRandomAccess(path, QIODevice::ReadOnly);
        fileCommandDone();
    });
    dialog->show();
}

// After a file was read: the window grows, its buttons go grey, and the engine writes the last
// committed value again.
void ParameterWindow::fileCommandDone() {
    setFixedHeight(px(kFileCommandHeight));
    for (QPushButton* button : buttons_) button->setEnabled(false);
    state_.Engine_State = engine_state::kWriteFromFile;
}

}  // namespace dalmora
