#include "console/qt/status_panel.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace dalmora {

namespace {
// Texts kept laid out. A line of sixteen meters shows sixteen slot texts and a few results;
// beyond that the oldest goes.
constexpr std::size_t kKeptTexts = 48;
constexpr int kMargin = 2;  // pixels left of the text
}  // namespace

StatusPanel::StatusPanel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StatusPanel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    update();
}

QSize StatusPanel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_) + 2 * kMargin, fontMetrics().height()};
}

QSize StatusPanel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

const QStaticText& StatusPanel::laidOut(const QString& text) {
    const auto found = std::find_if(laidOut_.begin(), laidOut_.end(),
                                     [&](const std::pair<QString, QStaticText>& kept) { return kept.first == text; });
    if (found != laidOut_.end()) return found->second;
    if (laidOut_.size() >= kKeptTexts) laidOut_.erase(laidOut_.begin());
    QStaticText staticText(text);
    staticText.setTextFormat(Qt::PlainText);
    staticText.prepare(QTransform(), font());
    laidOut_.emplace_back(text, std::move(staticText));
    return laidOut_.back().second;
}

void StatusPanel::paintEvent(QPaintEvent*) {
    if (text_.isEmpty()) return;
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    const QStaticText& shown = laidOut(text_);
    const qreal top = (height() - shown.size().height()) / 2;
    painter.drawStaticText(QPointF(kMargin, top), shown);
}

// Laid out for one font: another font lays every text out anew.
void StatusPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        laidOut_.clear();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

}  // namespace dalmora
