#pragma once

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

#include "app/options_page.h"
#include "plantlink/broker_client.h"
#include "plantlink/link_queues.h"
#include "plantlink/plant_link_options.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace dalmora {

class ConnectionTest;
class PlantLinkPassword;

// The [PlantLink] group of Dalmora.ini, the password aside (PlantLinkPassword keeps it).
[[nodiscard]] PlantLinkOptions readPlantLinkIni(const QSettings& ini, const QString& computerName);
void writePlantLinkIni(QSettings& ini, const PlantLinkOptions& options);

// The Plant link tab: the broker, its security, the topics, and a test of the connection that
// says whether the broker took it and why not.
class PlantLinkOptionsPage final : public OptionsPage {
    Q_OBJECT
public:
    PlantLinkOptionsPage(PlantLinkPassword& password, std::function<LinkStatus()> linkStatus, QString computerName,
                         BrokerClientFactory makeClient, QWidget* parent = nullptr);
    ~PlantLinkOptionsPage() override;

    [[nodiscard]] QString title() const override { return "Plant link"; }
    void load(QSettings& ini) override;
    void save(QSettings& ini) override;
    [[nodiscard]] QString problem() const override;

    // The settings as the tab holds them now.
    [[nodiscard]] PlantLinkOptions options() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void testConnection();
    void showTestResult();
    void showLinkState();
    void showTopics();
    void showPasswordPlace();
    void tlsToggled(bool on);
    void chooseFile(QLineEdit* into, const QString& title);

    PlantLinkPassword& password_;
    std::function<LinkStatus()> linkStatus_;
    QString computerName_;
    BrokerClientFactory makeClient_;
    QCheckBox* enabled_;
    QLineEdit* host_;
    QSpinBox* port_;
    QCheckBox* tls_;
    QLineEdit* caFile_;
    QLineEdit* certFile_;
    QLineEdit* keyFile_;
    QList<QWidget*> tlsControls_;  // what only TLS needs
    QLineEdit* user_;
    QLineEdit* passwordBox_;
    QLabel* passwordPlace_;
    QLineEdit* prefix_;
    QLineEdit* consoleName_;
    QComboBox* qos_;
    QLabel* topics_;
    QPushButton* test_;
    QLabel* testResult_;
    QLabel* linkState_;
    QTimer* refresh_;
    std::unique_ptr<ConnectionTest> running_;
    QPointer<QFileDialog> fileDialog_;
    bool passwordTyped_ = false;
};

}  // namespace dalmora
