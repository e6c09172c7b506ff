#include "paramsets/qt/set_file.h"

#include <QFile>
#include <QSaveFile>

namespace dalmora::paramsets {

SetFile readSetFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {SetFile::Outcome::Unreadable, std::nullopt, file.errorString().toStdString()};
    const QByteArray bytes = file.read(static_cast<qint64>(kLargestSetFile) + 1);
    if (file.error() != QFileDevice::NoError) {
        return {SetFile::Outcome::Unreadable, std::nullopt, file.errorString().toStdString()};
    }
    ReadSet read = readSet(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!read.set) return {SetFile::Outcome::NotASet, std::nullopt, std::move(read.whyNot)};
    return {SetFile::Outcome::Read, std::move(read.set), {}};
}

std::optional<std::string> writeSetFile(const QString& path, const ParameterSet& set) {
    const std::string text = setText(set);
    QSaveFile file(path);
    // Unbuffered: a buffered file meets a full disk only when it is flushed at commit(), which
    // then puts the empty new file in the old one's place all the same.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString().toStdString();
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        const std::string why = file.errorString().toStdString();
        file.cancelWriting();
        return why;
    }
    // Flushed, synced to the disk, and only then put in the old file's place.
    if (!file.commit()) return file.errorString().toStdString();
    return std::nullopt;
}

}  // namespace dalmora::paramsets
