#pragma once

#include <QStaticText>
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

namespace dalmora {

// One text panel of a status bar that the engine writes at every tick: "No.3 Slot ; ID = 005",
// "Read PV ,CRC Ok !". A label lays its text out anew at every change and asks its bar for a new
// layout; this panel keeps the texts it has shown laid out (a line has a handful: one per slot,
// one per result), draws the one asked for, and never changes its size: a long text is cut at
// its edge.
class StatusPanel final : public QWidget {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return text_; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] const QStaticText& laidOut(const QString& text);

    QString text_;
    // The texts laid out, most recent last; a few dozen at most.
    std::vector<std::pair<QString, QStaticText>> laidOut_;
};

}  // namespace dalmora
