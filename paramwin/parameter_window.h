#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/engine_host.h"
#include "paramsets/parameter_set.h"
#include "paramsets/window_sets.h"
#include "paramwin/layout.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabBar;

namespace dalmora {

class Notifier;
class PollEngine;
class SetCompareWindow;
struct ModelMap;
struct SharedState;
namespace paramsets {
class SetWriter;
}

// `FM_<model>_Parameter`: one meter's parameters, built from the model's layout. It shows what
// the engine and the driver put into it and hands Read All, Enter and its closing to the core;
// it never talks to the line itself. Its parameter-set commands save the meter as the window
// last read it, compare a set (a file, or another meter's window) with the meter and write the
// registers ticked there through the same commit as Enter (parameter_files.cpp).
class ParameterWindow final : public QWidget, public ParameterView {
    Q_OBJECT

public:
    ParameterWindow(const paramwin::ParameterLayout& layout, SharedState& state, PollEngine& engine,
                    Notifier& notifier, QWidget* parent = nullptr);

    // How "Copy to..." reaches the window of another slot: the main window closes nothing, opens
    // the slot's window as a double click does (this one closed first) and returns it.
    using OpenWindow = std::function<ParameterWindow*(int slot)>;
    void setOpenOther(OpenWindow open) { openOther_ = std::move(open); }
    // After this window's next good Read All, `set` beside the meter. `source` names it in the
    // heading and the journal: "file /sets/furnace.par", "No.1 Slot ; ID = 1".
    void compareWith(paramsets::ParameterSet set, std::string source);
    // The meter as this window last read it.
    [[nodiscard]] paramsets::ParameterSet meterSet() const;
    // The set beside the meter, while it is shown.
    [[nodiscard]] SetCompareWindow* comparison() const;
    // "Copy to...".
    [[nodiscard]] QPushButton* copyButton() const { return copyButton_; }
    ~ParameterWindow() override;

    // The window's load, for the slot in Window_Slot: its opening height, panel 1, a Read All.
    void load();

    // Command_None(0).
    void readAllParameters();

    [[nodiscard]] const paramwin::ParameterLayout& layout() const { return layout_; }
    [[nodiscard]] QString statusText(int panel) const;
    // Label_Para(reg), and Text_Para(reg) or Combo_Para(reg); null when the register has none.
    [[nodiscard]] QLabel* label(int reg) const;
    [[nodiscard]] QWidget* valueControl(int reg) const;
    // Frame1(n), n as in the layout.
    [[nodiscard]] QGroupBox* frame(int index) const;
    [[nodiscard]] QTabBar* tabBar() const { return tabs_; }
    [[nodiscard]] QProgressBar* progressBar() const { return progress_; }

    // ParameterView
    [[nodiscard]] std::string caption(int reg) const override;
    void setStatus(const std::string& text) override;
    [[nodiscard]] std::string text(int reg) const override;
    [[nodiscard]] std::string shownText(int reg) const override;
    void setText(int reg, const std::string& text) override;
    [[nodiscard]] int selectedIndex(int reg) const override;
    void setSelectedIndex(int reg, int index) override;
    void readAllSent(int waitMs) override;
    void readAllJudged(bool decoded) override;
    [[nodiscard]] bool readAllDecoded() const override { return readAllDecoded_; }
    void setWords(int reg, std::span<const std::uint16_t> words) override;
    [[nodiscard]] std::vector<std::uint16_t> words(int reg) const override;
    void writeEnded(const WriteEnd& end) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Controls {
        QLabel* label = nullptr;
        QLineEdit* text = nullptr;
        QComboBox* list = nullptr;
        paramwin::ControlKind kind = paramwin::ControlKind::Text;
        std::string shown;  // what the last answer (or the layout) put in it, before any edit
        std::vector<std::uint16_t> words;  // the last answer's, beside `shown`
    };

    [[nodiscard]] int px(int twips) const;
    [[nodiscard]] QRect pixels(const paramwin::TwipRect& rect) const;
    void build();
    void buildFrames();
    void buildRows();
    void buildButtons();
    void showTab(int index);
    void placeStatusBar();
    void commit(int reg);
    void advanceProgress();
    void Open_File();
    void Save_File();
    void Copy_To();
    // Which commands the operator may give now: Save File and Copy to... once this window's
    // Read All succeeded and while the line does no work for a window; Open File while the port
    // is open; none of them while a set is written.
    void updateCommands();
    void saveSet(const QString& path, const paramsets::ParameterSet& set);
    void openSetFile(const QString& path);
    void refuseFile(const QString& path, const std::string& why);
    void copyTo(int slot);
    void showComparison();
    void startWriting();
    void advanceRun();
    void finishRun();
    void endComparison();
    [[nodiscard]] const ModelMap& modelMap() const;

    const paramwin::ParameterLayout& layout_;
    SharedState& state_;
    PollEngine& engine_;
    Notifier& notifier_;
    double dpi_ = 96.0;

    QTabBar* tabs_ = nullptr;
    std::vector<QWidget*> pages_;
    std::vector<QGroupBox*> frames_;
    std::map<int, Controls> controls_;
    std::vector<QPushButton*> buttons_;
    QProgressBar* progress_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* panel1_ = nullptr;
    QLabel* panel2_ = nullptr;

    QTimer progressTimer_;
    QElapsedTimer progressClock_;
    int progressWait_ = 0;
    bool readAllDecoded_ = false;
    QString parameterFile_;

    QPushButton* copyButton_ = nullptr;
    QTimer commandsTimer_;
    OpenWindow openOther_;
    struct Compared {
        paramsets::ParameterSet set;
        std::string source;
    };
    std::optional<Compared> compared_;
    std::vector<paramsets::CompareRow> compareRows_;
    QPointer<SetCompareWindow> compare_;
    std::unique_ptr<paramsets::SetWriter> run_;
    bool readAllAfterRun_ = false;  // the run's last Read All is asked, its answer refreshes the table
};

}  // namespace dalmora
