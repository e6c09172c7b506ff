/*
 * A modeless window that holds OptionsPage tabs and does the file work for them. showAndRaise
 * reloads every page from the INI file, but only when the window was hidden. accept asks every
 * page for a problem, then saves all pages through one QSettings, syncs, and emits applied only if
 * the write succeeded. Cancel or the close box only hides the problem text; the pages keep their
 * edits until the next showAndRaise reloads them.
 */
#include "app/options_window.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/options_page.h"

namespace dalmora {

OptionsWindow::OptionsWindow(const QString& iniPath, QWidget* parent)
    : QWidget(parent, Qt::Window), iniPath_(iniPath) {
    setObjectName("FM_Options");
    setWindowTitle("Options");
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("Options_Tabs");
    layout->addWidget(tabs_);
    problem_ = new QLabel(this);
    problem_->setObjectName("Options_Problem");
    problem_->setWordWrap(true);
    problem_->setStyleSheet("color: #b00000;");
    problem_->hide();
    layout->addWidget(problem_);
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok_->setObjectName("Options_OK");
    ok_->setDefault(true);
    cancel_ = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    cancel_->setObjectName("Options_Cancel");
    layout->addWidget(buttons);
    connect(ok_, &QPushButton::clicked, this, &OptionsWindow::accept);
    connect(cancel_, &QPushButton::clicked, this, &QWidget::close);
}

void OptionsWindow::addPage(OptionsPage* page) {
    // Reparented to the tab widget, so the window's widget tree owns the page and deletes it.
    page->setParent(tabs_);
    pages_.push_back(page);
    tabs_->addTab(page, page->title());
}

void OptionsWindow::showAndRaise() {
    // Raising a window that is already open keeps the operator's unsaved edits; only a hidden
    // window reloads from the file.
    if (!isVisible()) load();
    show();
    raise();
    activateWindow();
}

QString OptionsWindow::problemText() const {
    return problem_->isVisible() ? problem_->text() : QString();
}

void OptionsWindow::closeEvent(QCloseEvent* event) {
    problem_->hide();
    event->accept();
}

// What the file holds now, so that a window cancelled earlier shows nothing of its edits.
void OptionsWindow::load() {
    QSettings ini(iniPath_, QSettings::IniFormat);
    for (OptionsPage* page : pages_) page->load(ini);
    problem_->hide();
}

// The first page in tab order that has a problem is brought forward with its text shown. Nothing
// is written then, not even the pages without a problem.
void OptionsWindow::accept() {
    for (OptionsPage* page : pages_) {
        const QString problem = page->problem();
        if (!problem.isEmpty()) {
            tabs_->setCurrentWidget(page);
            problem_->setText(problem);
            problem_->show();
            return;
        }
    }
    {
        QSettings ini(iniPath_, QSettings::IniFormat);
        for (OptionsPage* page : pages_) page->save(ini);
        // sync forces the write now, so status tells whether the file actually took it before the
        // window closes.
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            // The settings stay in the window, so that the operator can try again once the
            // folder takes the file.
            problem_->setText("The settings could not be written to " + iniPath_ + ".");
            problem_->show();
            return;
        }
    }
    // Hidden, not closed, so the window and its pages stay alive for the next showAndRaise.
    problem_->hide();
    hide();
    Q_EMIT applied();
}

}  // namespace dalmora
