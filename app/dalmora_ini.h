#pragma once

#include <QSettings>
#include <QString>

namespace dalmora {

// The settings beyond those of "User Setting.ini", which keeps its designed records unchanged:
// one INI file beside it, a group per feature.
inline constexpr const char* kDalmoraIniName = "Dalmora.ini";

[[nodiscard]] QString dalmoraIniPath(const QString& programFolder);

// Dalmora.ini may have been edited by hand or damaged: a value that is no number, or out of its
// range, reads as the default.
[[nodiscard]] int boundedInt(const QSettings& ini, const QString& key, int fallback, int lowest, int highest);
[[nodiscard]] bool flag(const QSettings& ini, const QString& key, bool fallback);

}  // namespace dalmora
