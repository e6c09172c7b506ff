/*
 * Keeps the plant link's password either in the system keychain or in Dalmora.ini, and records in
 * the ini file which of the two holds it. The place starts Unknown. probe() or read() settles it
 * through an asynchronous keychain read, and each emits placeChanged() when it changes. Until the
 * place is Keychain, write() goes to the file. A keychain write that later fails moves the
 * password into the file. written_ lets read() return at once what this run already gave the
 * keychain.
 */
#include "app/plant_link_password.h"

#include <QFile>
#include <QSettings>

#include <qt6keychain/keychain.h>

namespace dalmora {

namespace {

const QString kService = "Dalmora";
const QString kPasswordKey = "PlantLink/Password";
const QString kPlaceKey = "PlantLink/PasswordIn";
const QString kInKeychain = "keychain";
const QString kInFile = "file";

// The keychain answered, with the entry or without: it can keep a password.
bool answered(QKeychain::Error error) {
    // EntryNotFound still counts as an answer: the keychain works but holds nothing under this key
    // yet.
    return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}

}  // namespace

PlantLinkPassword::PlantLinkPassword(QString iniPath, QObject* parent) : QObject(parent), iniPath_(std::move(iniPath)) {}

QString PlantLinkPassword::key() const {
    // The ini path is part of the key, so each settings file has its own keychain entry.
    return "Plant link password of " + iniPath_;
}

void PlantLinkPassword::setPlace(Place place) {
    // placeChanged() fires only on a real change, so repeated answers do not redraw listeners.
    if (place == place_) return;
    place_ = place;
    Q_EMIT placeChanged();
}

QString PlantLinkPassword::placeText() const {
    switch (place_) {
        case Place::Keychain: return "The password is kept in the system keychain.";
        case Place::IniFile:
            return "No system keychain answers: the password is kept in Dalmora.ini, readable by its owner only.";
        case Place::Unknown: break;
    }
    return "Asking the system keychain...";
}

void PlantLinkPassword::probe() {
    // At most one probe runs at a time, and none runs once the place is known.
    if (probing_ || place_ != Place::Unknown) return;
    probing_ = true;
    auto* job = new QKeychain::ReadPasswordJob(kService, this);
    job->setAutoDelete(true);
    job->setKey(key());
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job* done) {
        probing_ = false;
        setPlace(answered(done->error()) ? Place::Keychain : Place::IniFile);
    });
    job->start();
}

void PlantLinkPassword::read(const QSettings& ini, std::function<void(QString)> done) {
    if (ini.value(kPlaceKey).toString() != kInKeychain) {
        done(ini.value(kPasswordKey).toString());
        return;
    }
    if (written_) {
        done(*written_);
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(kService, this);
    job->setAutoDelete(true);
    job->setKey(key());
    connect(job, &QKeychain::Job::finished, this, [this, done = std::move(done)](QKeychain::Job* finished) {
        auto* reading = static_cast<QKeychain::ReadPasswordJob*>(finished);
        setPlace(answered(reading->error()) ? Place::Keychain : Place::IniFile);
        // A missing entry yields an empty password while the place still becomes Keychain.
        done(reading->error() == QKeychain::NoError ? reading->textData() : QString());
    });
    job->start();
}

void PlantLinkPassword::write(QSettings& ini, const QString& password) {
    if (place_ == Place::Keychain) {
        // Cached before the job starts, so a read() during the write gets this value without
        // waiting on the keychain.
        written_ = password;
        auto* job = new QKeychain::WritePasswordJob(kService, this);
        job->setAutoDelete(true);
        job->setKey(key());
        job->setTextData(password);
        // A keychain that fails to take it after all: the file keeps it instead.
        connect(job, &QKeychain::Job::finished, this, [this, password](QKeychain::Job* done) {
            if (done->error() == QKeychain::NoError) return;
            setPlace(Place::IniFile);
            // The lambda does not hold `ini`, so the fallback opens the file afresh. Because the
            // place is now IniFile, the nested write() takes the file branch.
            QSettings file(iniPath_, QSettings::IniFormat);
            write(file, password);
        });
        job->start();
        // The password is removed from the file so that the keychain holds the only copy.
        ini.remove(kPasswordKey);
        ini.setValue(kPlaceKey, kInKeychain);
        return;
    }
    // The file is closed to others before the password goes in, not after.
    if (!password.isEmpty()) restrictToOwner(ini.fileName());
    // An empty password removes the key rather than storing an empty value.
    if (password.isEmpty()) {
        ini.remove(kPasswordKey);
    } else {
        ini.setValue(kPasswordKey, password);
    }
    ini.setValue(kPlaceKey, kInFile);
}

void PlantLinkPassword::restrictToOwner(const QString& iniPath) {
    QFile file(iniPath);
    if (!file.exists()) {
        // Made empty first, so that it never exists with wider rights.
        if (!file.open(QIODevice::WriteOnly)) return;
        file.close();
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace dalmora
