#include "app/console.h"

#include <QMenu>
#include <QPixmapCache>
#include <QSettings>
#include <QSysInfo>
#include <QTimer>

#include "app/dalmora_ini.h"
#include "app/heap_policy.h"
#include "app/history_options_page.h"
#include "app/line_options_page.h"
#include "app/options_window.h"
#include "app/plant_link_options_page.h"
#include "app/plant_link_password.h"

#include <QDir>

#include "console/engine.h"
#include "console/qt/main_window.h"
#include "drivers/model_drivers.h"
#include "history/qt/trend_window.h"
#include "panel/qt/svg_tile_canvas.h"
#include "plantlink/mqtt/mosquitto_client.h"
#include "plantlink/plant_link.h"

namespace dalmora {

namespace {

constexpr int kPixmapCacheKb = 0;

}  // namespace

Console::Console(SharedState& state, const QString& programFolder)
    : Console(state, ProgramFolders::inFolder(programFolder)) {}

Console::Console(SharedState& state, const ProgramFolders& folders)
    : state_(state),
      programFolder_(folders.program),
      port_(folders.program),
      journal_(state_, clock_, eventFile_, folders.program.toStdString()),
      health_(clock_, journal_),
      notifier_(journal_),
      portTrouble_(journal_, [this](const std::string& summary, const std::string& details) {
          if (window_) window_->showPortTrouble(QString::fromStdString(summary), QString::fromStdString(details));
      }),
      alarms_(journal_) {
    // Qt keeps a picture of each button, box and icon it draws, for every size the widget had,
    // up to 10 MB by default. Each is made while a window draws and stays after the window has
    // gone, with the small blocks that index it, wherever the heap had room then: over a long run
    // they keep pages of the heap resident that nothing else uses. What they save is a few
    // microseconds whenever a window draws a button or a box, and the tiles draw none: Qt draws
    // them anew each time.
    QPixmapCache::setCacheLimit(kPixmapCacheKb);
    keepLargeBuffersOutOfTheHeap();
    journal_.reportFailuresTo(notifier_);
    port_.reportTo(&portTrouble_);
    window_ = std::make_unique<MainWindow>(state_, folders,
                                           MainWindowParts{port_, notifier_, journal_, health_, journal_});
    // Boxes belong to the main window: they stay above it and go with it.
    notifier_.setBoxParent(window_.get());
    modelDrivers_ = std::make_unique<ModelDrivers>(state_, notifier_, *window_, folders.program.toStdString());
    modelDrivers_->registerInto(drivers_);
    engine_ = std::make_unique<PollEngine>(state_, port_, *window_, drivers_, window_->canvas(), notifier_,
                                           *window_, *window_, journal_, health_);
    window_->attach(*engine_, modelDrivers_->records());
    engine_->attachSamples(samples_, clock_);

    // The plant link hears every sample and every event; off, it lets them pass at once.
    plantLink_ = std::make_unique<PlantLink>(state_, health_, clock_, journal_, notifier_, makeMosquittoClient);
    samples_.add(*plantLink_);
    journal_.addObserver(*plantLink_);
    plantLinkPassword_ = new PlantLinkPassword(dalmoraIni(), window_.get());
    auto* plantLinkTick = new QTimer(window_.get());
    QObject::connect(plantLinkTick, &QTimer::timeout, window_.get(), [this] { plantLink_->tick(); });
    plantLinkTick->start(static_cast<int>(PlantLink::kTickMs));

    // Off from the start when Dalmora.ini says so: the file is not even begun then.
    const QSettings ini(dalmoraIni(), QSettings::IniFormat);
    history_ = std::make_unique<History>(HistorySetup{.path = QDir(programFolder_).filePath(kHistoryFileName).toStdString(),
                                                      .options = readHistoryOptions(ini)},
                                         clock_, journal_, notifier_);
    samples_.add(*history_);
    samples_.add(alarms_);
    historyReports_.setInterval(500);
    QObject::connect(&historyReports_, &QTimer::timeout, window_.get(), [this] { history_->deliverReports(); });
    historyReports_.start();
    QAction* trend = window_->viewMenu()->addAction("Trend");
    trend->setObjectName("Menu_Trend");
    QObject::connect(trend, &QAction::triggered, window_.get(), [this] { openTrend(); });
    window_->addTileMenuAction("Trend", [this](int slot) { openTrend(slot); })->setObjectName("Menu_TileTrend");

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
        options_->addPage(new PlantLinkOptionsPage(
            *plantLinkPassword_, [this] { return plantLink_->status(); }, QSysInfo::machineHostName(),
            makeMosquittoClient));
        QObject::connect(options_, &OptionsWindow::applied, window_.get(), [this] { applyOptions(); });
    }
    options_->showAndRaise();
}

void Console::applyOptions() {
    const QSettings ini(dalmoraIni(), QSettings::IniFormat);
    engine_->setPollTiming(readPollTiming(ini));
    const PlantLinkOptions plantLink = readPlantLinkIni(ini, QSysInfo::machineHostName());
    plantLinkPassword_->read(ini, [this, plantLink, link = QPointer<QObject>(plantLinkPassword_)](const QString& password) {
        if (!link) return;
        PlantLinkOptions options = plantLink;
        options.password = password.toStdString();
        // A password kept in the file keeps it closed to others, whoever wrote the file last.
        if (!options.password.empty() && plantLinkPassword_->place() != PlantLinkPassword::Place::Keychain) {
            PlantLinkPassword::restrictToOwner(dalmoraIni());
        }
        plantLink_->apply(options);
    });
    history_->apply(readHistoryOptions(ini));
}

TrendWindow* Console::trendWindow() const {
    return trend_;
}

void Console::openTrend(std::optional<int> slot) {
    if (!trend_) {
        trend_ = new TrendWindow(*history_, state_, [this] { return clock_.nowMs(); }, window_.get());
        trend_->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (slot) {
        trend_->showOnly(*slot);
    } else {
        trend_->showAllMeters();
    }
    trend_->show();
    trend_->raise();
    trend_->activateWindow();
}

// The window goes first, with its timer and every window and box it holds; nothing can call the
// engine or the drivers after that.
Console::~Console() {
    port_.reportTo(nullptr);
    window_.reset();
    // "offline" to the broker, as far as it takes it within a moment.
    samples_.remove(*plantLink_);
    journal_.removeObserver(*plantLink_);
    plantLink_.reset();
}

}  // namespace dalmora
