#include "paramwin/parameter_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyleOptionComboBox>
#include <QTabBar>

#include <algorithm>
#include <exception>

#include "console/engine.h"
#include "console/notifier.h"
#include "console/shared_state.h"
#include "link/text.h"
#include "paramsets/set_writer.h"
#include "paramwin/set_compare_window.h"
#include "shell/twips.h"

namespace dalmora {

namespace {

using paramwin::ControlKind;
using paramwin::kAllTabs;

constexpr std::string_view kLoadPlace = "At FM_Parameter_Load()";
constexpr std::string_view kKeyPlace = "At Text_Para_KeyDown()";
// &H00A98421& and &H000000C0& (the colours are stored blue, green, red).
const QColor kCaptionColour(33, 132, 169);
const QColor kDarkRed(192, 0, 0);
constexpr double kControlPoints = 9.0;
constexpr double kWindowPoints = 9.75;
constexpr int kSlotPanelTwips = 2400;
constexpr int kProgressStepMs = 50;
constexpr int kProgressFull = 100;
constexpr int kAbandonedAfter = 3;  // times the wait: a Read All that was never judged
constexpr int kCommandsCheckMs = 200;  // the port and the engine's work change without telling the window

constexpr double kSmallestPoints = 6.0;
constexpr int kTitleChrome = 14;  // a group box title's indent and gaps, in pixels
constexpr int kButtonChrome = 8;
constexpr int kTextChrome = 8;    // a text box's frame and margins
constexpr int kTabChrome = 5;     // a tab's frame above and below its caption

// "DotumChe" where the computer has it, else a font of the same build: Latin letters half an
// em wide, so the designed boxes hold their texts.
QFont parameterFont(double points) {
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const QString& wanted : {QString("DotumChe"), QString("Noto Sans Mono CJK KR")}) {
            if (families.contains(wanted)) return wanted;
        }
        return QApplication::font().family();
    }();
    QFont font(family);
    font.setPointSizeF(points);
    return font;
}

// A text that does not fit its place is drawn smaller rather than cut off.
void fitFont(QWidget* widget, const QString& text, int room) {
    QFont font = parameterFont(kControlPoints);
    while (font.pointSizeF() > kSmallestPoints && QFontMetrics(font).horizontalAdvance(text) > room) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    if (widget->font() != font) widget->setFont(font);
}

void fitText(QLineEdit* box) {
    fitFont(box, box->text(), box->width() - kTextChrome);
}

void fitList(QComboBox* list) {
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = true;
    const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
    fitFont(list, list->currentText(), field.width() - 2);
}

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void paint(QWidget* widget, const QColor& text) {
    QPalette palette = widget->palette();
    // Only enabled controls take the colour: a greyed one keeps the style's grey, so that the
    // operator sees at once what the console does not let him change.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
    }
    // Value boxes sit on the button face, as the meters' own software draws them.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    widget->setPalette(palette);
}

}  // namespace

ParameterWindow::ParameterWindow(const paramwin::ParameterLayout& layout, SharedState& state, PollEngine& engine,
                                 Notifier& notifier, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      layout_(layout),
      state_(state),
      engine_(engine),
      notifier_(notifier) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(qs(layout_.windowName));
    setWindowTitle(qs(layout_.caption));
    dpi_ = logicalDpiY();
    setFont(parameterFont(kWindowPoints));
    progressTimer_.setInterval(kProgressStepMs);
    connect(&progressTimer_, &QTimer::timeout, this, &ParameterWindow::advanceProgress);
    build();
    commandsTimer_.setInterval(kCommandsCheckMs);
    connect(&commandsTimer_, &QTimer::timeout, this, &ParameterWindow::updateCommands);
    commandsTimer_.start();
    updateCommands();
}

ParameterWindow::~ParameterWindow() {
    progressTimer_.stop();
    commandsTimer_.stop();
}

int ParameterWindow::px(int twips) const {
    return twipsToPixels(twips, dpi_);
}

// Edges are converted one by one, so that frames designed edge to edge stay edge to edge.
QRect ParameterWindow::pixels(const paramwin::TwipRect& rect) const {
    const int left = px(rect.left);
    const int top = px(rect.top);
    return {left, top, px(rect.right()) - left, px(rect.bottom()) - top};
}

void ParameterWindow::build() {
    const paramwin::WindowGeometry& g = *layout_.geometry;
    setFixedSize(px(g.designedWidth), px(g.designedHeight));

    tabs_ = new QTabBar(this);
    tabs_->setObjectName("SSTab2");
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(false);
    tabs_->setDrawBase(false);
    // The tab row is as high as designed; its captions take a size that fits it.
    QFont tabFont = parameterFont(kControlPoints);
    while (tabFont.pointSizeF() > kSmallestPoints &&
           QFontMetrics(tabFont).height() + kTabChrome > px(g.tabRowHeight)) {
        tabFont.setPointSizeF(tabFont.pointSizeF() - 0.5);
    }
    tabs_->setFont(tabFont);
    for (const std::string_view caption : layout_.tabs) tabs_->addTab(qs(caption));
    tabs_->setGeometry(pixels({g.tabStrip.left, g.tabStrip.top, g.tabStrip.width, g.tabRowHeight}));

    // One page per tab below the tab row; frames are designed in window coordinates.
    const paramwin::TwipRect pageRect{g.tabStrip.left, g.tabStrip.top + g.tabRowHeight, g.tabStrip.width,
                                      g.tabStrip.height - g.tabRowHeight};
    for (std::size_t i = 0; i < layout_.tabs.size(); ++i) {
        auto* page = new QWidget(this);
        page->setObjectName(QString("SSTab2_Page(%1)").arg(i));
        page->setGeometry(pixels(pageRect));
        auto* border = new QGroupBox(page);  // the page's outline
        border->setGeometry(0, 0, page->width(), page->height());
        border->setAttribute(Qt::WA_TransparentForMouseEvents);
        pages_.push_back(page);
    }
    buildFrames();
    buildRows();
    buildButtons();

    progress_ = new QProgressBar(this);
    progress_->setObjectName("ProgressBar1");
    progress_->setRange(0, kProgressFull);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->setGeometry(pixels(g.progressBar));

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName("StatusBar1");
    statusBar_->setSizeGripEnabled(false);
    panel1_ = new QLabel(statusBar_);
    panel1_->setObjectName("StatusBar1_Panel1");
    panel1_->setFixedWidth(px(kSlotPanelTwips));
    panel2_ = new QLabel(statusBar_);
    panel2_->setObjectName("StatusBar1_Panel2");
    panel2_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar_->addWidget(panel1_);
    statusBar_->addWidget(panel2_, 1);
    placeStatusBar();

    connect(tabs_, &QTabBar::currentChanged, this, &ParameterWindow::showTab);
    tabs_->setCurrentIndex(layout_.openingTab);
    showTab(layout_.openingTab);
}

void ParameterWindow::buildFrames() {
    const paramwin::WindowGeometry& g = *layout_.geometry;
    const QPoint pageOrigin(px(g.tabStrip.left), px(g.tabStrip.top + g.tabRowHeight));
    for (std::size_t n = 0; n < layout_.frames.size(); ++n) {
        const paramwin::LayoutFrame& design = layout_.frames[n];
        QWidget* parent = design.tab == kAllTabs ? static_cast<QWidget*>(this)
                                                 : pages_.at(static_cast<std::size_t>(design.tab));
        auto* box = new QGroupBox(qs(design.caption), parent);
        box->setObjectName(QString("Frame1(%1)").arg(n));
        paint(box, kCaptionColour);
        QRect rect = pixels(design.rect);
        if (design.tab != kAllTabs) rect.translate(-pageOrigin);
        box->setGeometry(rect);
        // Only the title may shrink: every control of the frame sets its own font.
        fitFont(box, box->title(), rect.width() - kTitleChrome);
        box->setEnabled(design.enabled);
        // The frame outside the tab strip lies over the strip's left edge, on every tab.
        if (design.tab == kAllTabs) box->raise();
        frames_.push_back(box);
    }
}

void ParameterWindow::buildRows() {
    const QFont font = parameterFont(kControlPoints);
    for (std::size_t i = 0; i < layout_.rows.size(); ++i) {
        const paramwin::LayoutRow& row = layout_.rows[i];
        const paramwin::LayoutFrame& design = layout_.frames[static_cast<std::size_t>(row.frame)];
        QGroupBox* box = frames_.at(static_cast<std::size_t>(row.frame));
        const paramwin::RowPlace place = paramwin::placeRow(design, row, paramwin::rowIndexInFrame(layout_, i));
        const QColor colour = row.colour == paramwin::ValueColour::DarkRed ? kDarkRed : kCaptionColour;

        Controls controls;
        controls.kind = row.control;
        controls.label = new QLabel(qs(row.caption), box);
        controls.label->setObjectName(QString("Label_Para(%1)").arg(row.reg));
        controls.label->setFont(font);
        paint(controls.label, kCaptionColour);
        controls.label->setGeometry(pixels(place.label));
        fitFont(controls.label, controls.label->text(), controls.label->width());

        QWidget* value = nullptr;
        controls.shown = std::string(row.initialText);
        if (row.control == ControlKind::List) {
            auto* list = new QComboBox(box);
            list->setObjectName(QString("Combo_Para(%1)").arg(row.reg));
            list->setEditable(true);
            // Enter commits the value; it must never add what was typed to the list.
            list->setInsertPolicy(QComboBox::NoInsert);
            list->setCompleter(nullptr);
            for (const std::string_view entry : row.choices) list->addItem(qs(entry));
            list->setCurrentIndex(list->findText(qs(row.initialText), Qt::MatchExactly | Qt::MatchCaseSensitive));
            list->setEditText(qs(row.initialText));
            // The list itself has the keyboard focus (its edit field's focus goes to it), and it
            // hands keys to that field directly, past every filter: Enter is caught here.
            list->installEventFilter(this);
            list->setProperty("register", row.reg);
            controls.list = list;
            value = list;
        } else {
            auto* text = new QLineEdit(qs(row.initialText), box);
            text->setObjectName(QString("Text_Para(%1)").arg(row.reg));
            if (row.isLive()) {
                text->setReadOnly(true);
                text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            } else {
                text->setAlignment(Qt::AlignCenter);
            }
            text->setProperty("register", row.reg);
            text->installEventFilter(this);
            controls.text = text;
            value = text;
        }
        value->setFont(font);
        paint(value, colour);
        value->setGeometry(pixels(place.value));
        if (controls.list != nullptr) {
            QComboBox* list = controls.list;
            fitList(list);
            connect(list, &QComboBox::currentTextChanged, list, [list] { fitList(list); });
        } else {
            QLineEdit* text = controls.text;
            fitText(text);
            connect(text, &QLineEdit::textChanged, text, [text] { fitText(text); });
        }
        if (!row.tooltip.empty()) value->setToolTip(qs(row.tooltip));
        if (!row.enabled) {
            value->setEnabled(false);
            value->setFocusPolicy(Qt::NoFocus);
        }
        controls_[row.reg] = controls;
    }
}

void ParameterWindow::buildButtons() {
    const paramwin::WindowGeometry& g = *layout_.geometry;
    static constexpr const char* kCaptions[] = {"Read All Parameters", "Open File", "Save File"};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(kCaptions[i], this);
        button->setObjectName(QString("Command_None(%1)").arg(i));
        button->setGeometry(pixels(g.firstButton.movedBy(0, i * g.buttonPitch)));
        fitFont(button, button->text(), button->width() - kButtonChrome);
        button->setAutoDefault(false);
        buttons_.push_back(button);
    }
    connect(buttons_[0], &QPushButton::clicked, this, &ParameterWindow::readAllParameters);
    connect(buttons_[1], &QPushButton::clicked, this, &ParameterWindow::Open_File);
    connect(buttons_[2], &QPushButton::clicked, this, &ParameterWindow::Save_File);

    copyButton_ = new QPushButton("Copy to...", this);
    copyButton_->setObjectName("Command_Copy");
    copyButton_->setGeometry(pixels(g.copyButton));
    fitFont(copyButton_, copyButton_->text(), copyButton_->width() - kButtonChrome);
    copyButton_->setAutoDefault(false);
    copyButton_->setToolTip("Write this meter's parameters into another meter of the same model");
    connect(copyButton_, &QPushButton::clicked, this, &ParameterWindow::Copy_To);
}

void ParameterWindow::showTab(int index) {
    for (std::size_t i = 0; i < pages_.size(); ++i) pages_[i]->setVisible(static_cast<int>(i) == index);
    for (std::size_t n = 0; n < frames_.size(); ++n) {
        if (layout_.frames[n].tab == kAllTabs) frames_[n]->raise();
    }
}

void ParameterWindow::placeStatusBar() {
    if (statusBar_ == nullptr) return;
    const int height = px(layout_.geometry->statusBarHeight);
    statusBar_->setGeometry(0, this->height() - height, width(), height);
}

void ParameterWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeStatusBar();
}

void ParameterWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (const QScreen* screen = this->screen(); screen != nullptr) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void ParameterWindow::load() {
    const auto step = [this](auto&& action) {
        try {
            action();
        } catch (const Error& error) {
            reportError(notifier_, kLoadPlace, error);
        } catch (const std::exception& error) {
            reportError(notifier_, kLoadPlace, Error(51, error.what()));
        }
    };
    step([this] { setFixedHeight(px(layout_.geometry->openingHeight)); });
    step([this] {
        const Slot& slot = state_.slots.at(static_cast<std::size_t>(state_.Window_Slot));
        const std::string text = "No." + std::to_string(state_.Window_Slot + 1) + " Slot ; ID = " +
                                 std::string(trimmed(slot.Slot_Station));
        panel1_->setText(QString::fromStdString(std::string(trimmed(text))));
    });
    step([this] { readAllParameters(); });
}

void ParameterWindow::readAllParameters() {
    // A click while a transaction runs replaces it: the engine starts this Read All afresh.
    state_.Engine_State = engine_state::kReadAll;
}

bool ParameterWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QVariant reg = watched->property("register");
        if (reg.isValid() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            commit(reg.toInt());
            return true;  // Enter only commits; the list must not act on it too
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ParameterWindow::commit(int reg) {
    const auto found = controls_.find(reg);
    if (found == controls_.end() || !layout_.enter.writes(reg, found->second.kind)) return;
    // A greyed control only shows what the meter holds, whatever reaches it.
    const QWidget* control = valueControl(reg);
    if (control == nullptr || !control->isEnabled()) return;
    try {
        (void)engine_.commitParameter(reg, *this);
    } catch (const Error& error) {
        reportError(notifier_, kKeyPlace, error);
    } catch (const std::exception& error) {
        reportError(notifier_, kKeyPlace, Error(51, error.what()));
    }
    updateCommands();
}

void ParameterWindow::closeEvent(QCloseEvent* event) {
    // A request already with the engine is not taken back; its answer finds no window. A set
    // being written ends with it: nothing after the write in progress is sent.
    state_.Window_Slot = kNoWindowSlot;
    progressTimer_.stop();
    commandsTimer_.stop();
    run_.reset();
    if (compare_ != nullptr) compare_->close();
    event->accept();
}

QString ParameterWindow::statusText(int panel) const {
    return panel == EngineHost::kSlotPanel ? panel1_->text() : panel2_->text();
}

QLabel* ParameterWindow::label(int reg) const {
    const auto found = controls_.find(reg);
    return found == controls_.end() ? nullptr : found->second.label;
}

QWidget* ParameterWindow::valueControl(int reg) const {
    const auto found = controls_.find(reg);
    if (found == controls_.end()) return nullptr;
    return found->second.list != nullptr ? static_cast<QWidget*>(found->second.list) : found->second.text;
}

QGroupBox* ParameterWindow::frame(int index) const {
    if (index < 0 || index >= static_cast<int>(frames_.size())) return nullptr;
    return frames_[static_cast<std::size_t>(index)];
}

std::string ParameterWindow::caption(int reg) const {
    const QLabel* caption = label(reg);
    return caption == nullptr ? std::string() : caption->text().toStdString();
}

void ParameterWindow::setStatus(const std::string& text) {
    panel2_->setText(QString::fromStdString(text));
}

std::string ParameterWindow::text(int reg) const {
    const auto found = controls_.find(reg);
    if (found == controls_.end()) return {};
    if (found->second.list != nullptr) return found->second.list->currentText().toStdString();
    return found->second.text->text().toStdString();
}

std::string ParameterWindow::shownText(int reg) const {
    const auto found = controls_.find(reg);
    return found == controls_.end() ? std::string() : found->second.shown;
}

void ParameterWindow::setWords(int reg, std::span<const std::uint16_t> words) {
    const auto found = controls_.find(reg);
    if (found != controls_.end()) found->second.words.assign(words.begin(), words.end());
}

std::vector<std::uint16_t> ParameterWindow::words(int reg) const {
    const auto found = controls_.find(reg);
    return found == controls_.end() ? std::vector<std::uint16_t>{} : found->second.words;
}

void ParameterWindow::setText(int reg, const std::string& text) {
    const auto found = controls_.find(reg);
    if (found == controls_.end()) return;
    found->second.shown = text;
    if (found->second.list != nullptr) {
        found->second.list->setEditText(QString::fromStdString(text));
    } else {
        found->second.text->setText(QString::fromStdString(text));
    }
}

// The entry the list's text names, as the meter's list positions count; -1 for a text typed
// into the list that is none of its entries.
int ParameterWindow::selectedIndex(int reg) const {
    const auto found = controls_.find(reg);
    if (found == controls_.end() || found->second.list == nullptr) return -1;
    const QComboBox* list = found->second.list;
    return list->findText(list->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void ParameterWindow::setSelectedIndex(int reg, int index) {
    const auto found = controls_.find(reg);
    if (found == controls_.end() || found->second.list == nullptr) return;
    QComboBox* list = found->second.list;
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
    list->setEditText(index >= 0 && index < list->count() ? list->itemText(index) : QString());
    found->second.shown = list->currentText().toStdString();
}

// The bar fills over the wait the engine gives the meter, so the operator sees the seconds a
// Read All takes at a low baud rate; the answer's verdict ends it.
void ParameterWindow::readAllSent(int waitMs) {
    // What the meter holds is being asked anew; until it is known, the DP in force is not.
    readAllDecoded_ = false;
    progressWait_ = std::max(waitMs, 1);
    progressClock_.start();
    progress_->setValue(0);
    progressTimer_.start();
}

void ParameterWindow::advanceProgress() {
    const qint64 elapsed = progressClock_.elapsed();
    // Never judged: another request took the line (a write, a new Read All elsewhere).
    if (elapsed > kAbandonedAfter * progressWait_) {
        progressTimer_.stop();
        progress_->setValue(0);
        return;
    }
    const int value = static_cast<int>(std::min<qint64>(kProgressFull - 1, elapsed * kProgressFull / progressWait_));
    progress_->setValue(value);
}

void ParameterWindow::readAllJudged(bool decoded) {
    progressTimer_.stop();
    progress_->setValue(decoded ? kProgressFull : 0);
    readAllDecoded_ = decoded;
    updateCommands();
    // A set waits for the meter's own values; while one is written, only the run's last Read
    // All refreshes the table (the one after a decimal point must not change what is ticked).
    if (compared_ && (!run_ || readAllAfterRun_)) {
        readAllAfterRun_ = false;
        run_.reset();
        showComparison();
    }
}

}  // namespace dalmora
