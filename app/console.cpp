#include "app/console.h"

#include <QMenu>
#include <QSettings>

#include "app/dalmora_ini.h"
#include "app/history_options_page.h"
#include "app/line_options_page.h"
#include "app/options_window.h"

#include "console/engine.h"
#include "console/qt/main_window.h"
#include "drivers/model_drivers.h"
#include "panel/qt/svg_tile_canvas.h"

namespace dalmora {

Console::Console(SharedState& state, const QString& programFolder)
    : state_(state),
      programFolder_(programFolder),
      port_(programFolder),
      journal_(state_, clock_, eventFile_, programFolder.toStdString()),
      health_(clock_, journal_),
      notifier_(journal_) {
    journal_.reportFailuresTo(notifier_);
    window_ = std::make_unique<MainWindow>(state_, programFolder,
                                           MainWindowParts{port_, notifier_, journal_, health_, journal_});
    // Boxes belong to the main window: they stay above it and go with it.
    notifier_.setBoxParent(window_.get());
    modelDrivers_ = std::make_unique<ModelDrivers>(state_, notifier_, *window_, programFolder.toStdString());
    modelDrivers_->registerInto(drivers_);
    engine_ = std::make_unique<PollEngine>(state_, port_, *window_, drivers_, window_->canvas(), notifier_,
                                           *window_, *window_, journal_, health_);
    window_->attach(*engine_, modelDrivers_->records());
    engine_->attachSamples(samples_, clock_);

    QAction* options = window_->settingMenu()->addAction("Options...");
    options->setObjectName("Menu_Options");
    QObject::connect(options, &QAction::triggered, window_.get(), [this] { openOptions(); });
    applyOptions();
}

QString Console::dalmoraIni() const {
    return dalmoraIniPath(programFolder_);
}

OptionsWindow* Console::optionsWindow() const {
    return options_;
}

void Console::openOptions() {
    if (!options_) {
        options_ = new OptionsWindow(dalmoraIni(), window_.get());
        options_->addPage(new HistoryOptionsPage);
        options_->addPage(new LineOptionsPage);
        QObject::connect(options_, &OptionsWindow::applied, window_.get(), [this] { applyOptions(); });
    }
    options_->showAndRaise();
}

void Console::applyOptions() {
    const QSettings ini(dalmoraIni(), QSettings::IniFormat);
    engine_->setPollTiming(readPollTiming(ini));
}

// The window goes first, with its timer and every window and box it holds; nothing can call the
// engine or the drivers after that.
Console::~Console() {
    window_.reset();
}

}  // namespace dalmora
