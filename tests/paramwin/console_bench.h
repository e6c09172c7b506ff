#pragma once

// The console as the operator runs it, for the parameter windows' end-to-end tests: the meter
// simulator on a pseudo-terminal linked as COM1 in a program folder of its own, a settings file
// giving the slots their meters, the real console objects, the main window loaded and shown.

#include <QTest>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/console.h"
#include "console/event_journal.h"
#include "console/qt/main_window.h"
#include "fakes/console_settings.h"
#include "fakes/sim_process.h"
#include "panel/qt/tile_widget.h"
#include "paramwin/parameter_window.h"

namespace dalmora::testing {

class ConsoleBench {
public:
    ConsoleBench(const std::string& meters, const std::vector<SlotSetting>& slots) : sim_(meters) {
        writeConsoleSettings(sim_.folder(), slots);
        console_ = std::make_unique<Console>(state_, QString::fromStdString(sim_.folder()));
        window_ = &console_->window();
        window_->load();
        window_->show();
    }
    ~ConsoleBench() {
        if (auto* open = parameterWindow()) delete open;
        console_.reset();
    }
    ConsoleBench(const ConsoleBench&) = delete;
    ConsoleBench& operator=(const ConsoleBench&) = delete;

    SimProcess& sim() { return sim_; }
    MainWindow& window() { return *window_; }
    EventJournal& journal() { return console_->journal(); }
    SharedState& state() { return state_; }
    [[nodiscard]] const std::string& folder() const { return sim_.folder(); }

    // The journal's lines that begin with `start`, as "No.1|5|text".
    [[nodiscard]] QStringList events(const std::string& start) {
        QStringList lines;
        for (std::size_t i = 0; i < journal().size(); ++i) {
            const Event& event = journal().at(i);
            if (event.text.rfind(start, 0) != 0) continue;
            lines << QString::fromStdString(slotName(event.slot) + "|" + event.station + "|" + event.text);
        }
        return lines;
    }

    [[nodiscard]] ParameterWindow* parameterWindow() const {
        return qobject_cast<ParameterWindow*>(window_->parameterWindow());
    }

    // A double click in the middle of the slot's tile, through the main window as the mouse's.
    ParameterWindow* doubleClick(int slot) {
        TileWidget* tile = window_->tile(slot);
        QTest::mouseDClick(window_->windowHandle(), Qt::LeftButton, {}, tile->mapTo(window_, tile->rect().center()));
        return parameterWindow();
    }

    // Milliseconds from the simulator hearing `bytes` to the end of its answer; -1 when it did
    // not answer them.
    [[nodiscard]] long long answerTime(const Bytes& bytes) const {
        const auto log = sim_.log();
        for (auto line = log.begin(); line != log.end(); ++line) {
            if (line->kind != "RX" || line->bytes != bytes) continue;
            const auto reply = std::find_if(line + 1, log.end(), [](const auto& l) { return l.kind == "TX"; });
            return reply == log.end() ? -1 : reply->ms - line->ms;
        }
        return -1;
    }

    [[nodiscard]] bool heard(const Bytes& bytes) const {
        const auto log = sim_.log();
        return std::any_of(log.begin(), log.end(),
                           [&](const SimLogLine& line) { return line.kind == "RX" && line.bytes == bytes; });
    }

    // The requests the simulator heard, in order, of one function (6: the writes).
    [[nodiscard]] std::vector<Bytes> heardOfFunction(std::uint8_t function) const {
        std::vector<Bytes> heard;
        for (const SimLogLine& line : sim_.log()) {
            if (line.kind == "RX" && line.bytes.size() > 1 && line.bytes[1] == function) heard.push_back(line.bytes);
        }
        return heard;
    }

private:
    SimProcess sim_;
    SharedState state_;
    std::unique_ptr<Console> console_;
    MainWindow* window_ = nullptr;
};

}  // namespace dalmora::testing
