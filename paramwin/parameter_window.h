#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "console/engine_host.h"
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
struct SharedState;

// `FM_<model>_Parameter`: one meter's parameters, built from the model's layout. It shows what
// the engine and the driver put into it and hands Read All, Enter and its closing to the core;
// it never talks to the line itself.
class ParameterWindow final : public QWidget, public ParameterView {
    Q_OBJECT

public:
    ParameterWindow(const paramwin::ParameterLayout& layout, SharedState& state, PollEngine& engine,
                    Notifier& notifier, QWidget* parent = nullptr);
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
    void fileCommandDone();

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
};

}  // namespace dalmora
