/*
 * Locates Dalmora.ini in the program folder and reads its values so that any text a hand edit
 * leaves gives either a usable value or the caller's fallback.
 */
#include "app/dalmora_ini.h"

#include <QDir>

namespace dalmora {

QString dalmoraIniPath(const QString& programFolder) {
    return QDir(programFolder).filePath(kDalmoraIniName);
}

// The text is trimmed first, so " 42 " reads as 42; with a range of 1..10, "4x" or 0 both give the
// fallback.
int boundedInt(const QSettings& ini, const QString& key, int fallback, int lowest, int highest) {
    bool ok = false;
    const int value = ini.value(key).toString().trimmed().toInt(&ok);
    return ok && value >= lowest && value <= highest ? value : fallback;
}

bool flag(const QSettings& ini, const QString& key, bool fallback) {
    const QString text = ini.value(key).toString().trimmed().toLower();
    if (text == "true" || text == "1" || text == "on" || text == "yes") return true;
    if (text == "false" || text == "0" || text == "off" || text == "no") return false;
    return fallback;
}

}  // namespace dalmora
