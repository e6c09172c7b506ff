#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QSettings;

namespace dalmora {

// Where the plant link's password is kept: in the system's keychain where one answers, otherwise
// in Dalmora.ini, which is then made readable and writable by its owner only. The keychain is
// asked without waiting for it; until it has answered, or when it does not, the file holds the
// password. Dalmora.ini names the place ("PasswordIn"), so that the password is looked for where
// it was put.
class PlantLinkPassword : public QObject {
    Q_OBJECT
public:
    enum class Place { Unknown, Keychain, IniFile };

    explicit PlantLinkPassword(QString iniPath, QObject* parent = nullptr);

    // Finds out whether the keychain answers; placeChanged() tells when it is known.
    void probe();
    [[nodiscard]] Place place() const { return place_; }
    // What the Options window says about it.
    [[nodiscard]] QString placeText() const;

    // The password as the settings file says where it is: `done` is called with it (empty for
    // none), at once for the file, once the keychain answers for the keychain.
    void read(const QSettings& ini, std::function<void(QString)> done);
    // Puts the password where it is best kept, and says so in `ini`.
    void write(QSettings& ini, const QString& password);

    // Dalmora.ini readable and writable by its owner only, when it holds a password.
    static void restrictToOwner(const QString& iniPath);

Q_SIGNALS:
    void placeChanged();

private:
    [[nodiscard]] QString key() const;
    void setPlace(Place place);

    QString iniPath_;
    Place place_ = Place::Unknown;
    bool probing_ = false;
    std::optional<QString> written_;  // what this run put in the keychain: read back without asking
};

}  // namespace dalmora
