#pragma once

#include <QColor>

#include <array>

namespace dalmora {

// One colour per slot, told apart on white and from each other as far as sixteen can be.
inline QColor slotColour(int slot) {
    static const std::array<QColor, 16> kColours{
        QColor(31, 119, 180),  QColor(214, 39, 40),   QColor(44, 160, 44),   QColor(255, 127, 14),
        QColor(148, 103, 189), QColor(140, 86, 75),   QColor(227, 119, 194), QColor(90, 90, 90),
        QColor(188, 189, 34),  QColor(23, 190, 207),  QColor(0, 0, 128),     QColor(128, 0, 0),
        QColor(0, 110, 70),    QColor(200, 80, 0),    QColor(90, 0, 140),    QColor(0, 150, 255)};
    return kColours[static_cast<std::size_t>(slot) % kColours.size()];
}

// The lamps' own colours, a little see-through, for the periods they were lit.
inline QColor alarmColour(int alarm) {
    return alarm == 0 ? QColor(230, 0, 0, 150) : QColor(255, 150, 0, 170);
}

}  // namespace dalmora
