#pragma once

#include <QColor>

#include <array>

namespace dalmora {

// One colour per slot, told apart on white and from each other as far as sixteen can be, and
// none of them red or orange: those are the alarm lamps'.
inline QColor slotColour(int slot) {
    static const std::array<QColor, 16> kColours{
        QColor(31, 119, 180), QColor(44, 160, 44),   QColor(148, 103, 189), QColor(140, 86, 75),
        QColor(227, 119, 194), QColor(90, 90, 90),   QColor(170, 170, 20),  QColor(23, 190, 207),
        QColor(0, 0, 128),    QColor(0, 110, 70),    QColor(90, 0, 140),    QColor(0, 150, 255),
        QColor(110, 80, 40),  QColor(0, 128, 128),   QColor(60, 60, 200),   QColor(160, 0, 160)};
    return kColours[static_cast<std::size_t>(slot) % kColours.size()];
}

// The lamps' own colours, a little see-through, for the periods they were lit.
inline QColor alarmColour(int alarm) {
    return alarm == 0 ? QColor(230, 0, 0, 150) : QColor(255, 150, 0, 170);
}

}  // namespace dalmora
