/*
 * Runs the Plant link tab. It fills its controls from the PlantLink group of Dalmora.ini through
 * readPlantLinkIni, then rebuilds a PlantLinkOptions from them for saving, for the problem check
 * and for a connection test. The password is kept apart through PlantLinkPassword, whose answer
 * may arrive after load has returned. A 250 ms timer polls a running ConnectionTest for its result
 * and the live link for its state; it runs while the page is shown or a test is under way. The TLS
 * fields follow the TLS box, and the topic line follows the prefix and console name as they are
 * typed.
 */
#include "app/plant_link_options_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "app/plant_link_password.h"
#include "plantlink/connection_test.h"

namespace dalmora {

namespace {

// Every key of this page lives under this group: readPlantLinkIni prepends it to the bare names
// that readPlantLinkOptions asks for, so "Host" becomes "PlantLink/Host".
const QString kGroup = "PlantLink/";

// A value read as a list still reaches the options as one string, its parts joined with commas.
QString textOf(const QVariant& value) {
    // An unquoted comma in a hand-edited value makes QSettings read a list.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(',');
    return value.toString();
}

QLineEdit* lineEdit(QWidget* parent, const QString& name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

}  // namespace

// An absent key is passed on as nullopt rather than empty text, so readPlantLinkOptions can tell a
// key never written from one written empty.
PlantLinkOptions readPlantLinkIni(const QSettings& ini, const QString& computerName) {
    return readPlantLinkOptions(
        [&ini](std::string_view key) -> std::optional<std::string> {
            const QString name = kGroup + QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
            if (!ini.contains(name)) return std::nullopt;
            return textOf(ini.value(name)).toStdString();
        },
        computerName.toStdString());
}

// No password key is written here: save hands the password to PlantLinkPassword on its own. The
// QoS is stored as the number 0 or 1.
void writePlantLinkIni(QSettings& ini, const PlantLinkOptions& options) {
    const auto text = [](const std::string& value) { return QString::fromStdString(value); };
    ini.setValue(kGroup + "Enabled", options.enabled);
    ini.setValue(kGroup + "Host", text(options.host));
    ini.setValue(kGroup + "Port", options.port);
    ini.setValue(kGroup + "Tls", options.tls);
    ini.setValue(kGroup + "CaFile", text(options.caFile));
    ini.setValue(kGroup + "CertFile", text(options.certFile));
    ini.setValue(kGroup + "KeyFile", text(options.keyFile));
    ini.setValue(kGroup + "User", text(options.user));
    ini.setValue(kGroup + "TopicPrefix", text(options.topicPrefix));
    ini.setValue(kGroup + "ConsoleName", text(options.consoleName));
    ini.setValue(kGroup + "ValuesQos", options.valuesQos);
}

// linkStatus is called on each refresh to show the link as it runs, not the settings on screen;
// makeClient is handed to each ConnectionTest.
PlantLinkOptionsPage::PlantLinkOptionsPage(PlantLinkPassword& password, std::function<LinkStatus()> linkStatus,
                                           QString computerName, BrokerClientFactory makeClient, QWidget* parent)
    : OptionsPage(parent),
      password_(password),
      linkStatus_(std::move(linkStatus)),
      computerName_(std::move(computerName)),
      makeClient_(std::move(makeClient)) {
    setObjectName("Options_PlantLink");
    // Wide enough for the broker's name and the topics on one line each.
    setMinimumWidth(620);
    auto* layout = new QVBoxLayout(this);
    enabled_ = new QCheckBox("Publish live values, health and events to an MQTT broker", this);
    enabled_->setObjectName("PlantLink_Enabled");
    layout->addWidget(enabled_);

    auto* broker = new QGroupBox("Broker", this);
    auto* brokerForm = new QFormLayout(broker);
    auto* address = new QHBoxLayout;
    host_ = lineEdit(broker, "PlantLink_Host");
    host_->setPlaceholderText("host name or address");
    port_ = new QSpinBox(broker);
    port_->setObjectName("PlantLink_Port");
    port_->setRange(1, 65535);
    address->addWidget(host_, 1);
    address->addWidget(new QLabel("Port", broker));
    address->addWidget(port_);
    brokerForm->addRow("Host", address);
    user_ = lineEdit(broker, "PlantLink_User");
    user_->setPlaceholderText("none");
    brokerForm->addRow("User", user_);
    passwordBox_ = lineEdit(broker, "PlantLink_Password");
    passwordBox_->setEchoMode(QLineEdit::Password);
    brokerForm->addRow("Password", passwordBox_);
    passwordPlace_ = new QLabel(broker);
    passwordPlace_->setObjectName("PlantLink_PasswordPlace");
    passwordPlace_->setWordWrap(true);
    brokerForm->addRow(passwordPlace_);
    layout->addWidget(broker);

    auto* security = new QGroupBox("TLS", this);
    auto* securityForm = new QFormLayout(security);
    tls_ = new QCheckBox("Encrypt the connection and check the broker's certificate", security);
    tls_->setObjectName("PlantLink_Tls");
    securityForm->addRow(tls_);
    // Each file row is an edit and a Browse button, and both go into tlsControls_, so tlsToggled
    // enables or disables all six controls together.
    const auto fileRow = [this, security, securityForm](const QString& label, const QString& name, const QString& hint) {
        auto* row = new QHBoxLayout;
        QLineEdit* edit = lineEdit(security, name);
        edit->setPlaceholderText(hint);
        auto* browse = new QPushButton("Browse...", security);
        browse->setObjectName(name + "_Browse");
        row->addWidget(edit, 1);
        row->addWidget(browse);
        securityForm->addRow(label, row);
        // The lambda holds its own row's edit and label, so each Browse button fills its own field
        // and uses the label as the dialog title.
        connect(browse, &QPushButton::clicked, this, [this, edit, label] { chooseFile(edit, label); });
        tlsControls_ << edit << browse;
        return edit;
    };
    caFile_ = fileRow("CA file", "PlantLink_CaFile", "none: the system's authorities");
    certFile_ = fileRow("Client certificate", "PlantLink_CertFile", "if the broker asks for one");
    keyFile_ = fileRow("Client key", "PlantLink_KeyFile", "its key, not encrypted");
    layout->addWidget(security);

    auto* topics = new QGroupBox("Topics", this);
    auto* topicsForm = new QFormLayout(topics);
    prefix_ = lineEdit(topics, "PlantLink_Prefix");
    topicsForm->addRow("Topic prefix", prefix_);
    consoleName_ = lineEdit(topics, "PlantLink_ConsoleName");
    topicsForm->addRow("Console name", consoleName_);
    qos_ = new QComboBox(topics);
    qos_->setObjectName("PlantLink_ValuesQos");
    qos_->addItem("0: at most once");
    qos_->addItem("1: at least once");
    topicsForm->addRow("QoS of values", qos_);
    topics_ = new QLabel(topics);
    topics_->setObjectName("PlantLink_Topics");
    topics_->setWordWrap(true);
    topics_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    topicsForm->addRow(topics_);
    layout->addWidget(topics);

    auto* testRow = new QHBoxLayout;
    test_ = new QPushButton("Test connection", this);
    test_->setObjectName("PlantLink_Test");
    testResult_ = new QLabel(this);
    testResult_->setObjectName("PlantLink_TestResult");
    testResult_->setWordWrap(true);
    testRow->addWidget(test_);
    testRow->addWidget(testResult_, 1);
    layout->addLayout(testRow);
    linkState_ = new QLabel(this);
    linkState_->setObjectName("PlantLink_State");
    linkState_->setWordWrap(true);
    layout->addWidget(linkState_);
    layout->addStretch(1);

    // One timer serves both the test result and the link state. It starts when the page is shown
    // or a test begins, and stops on hide only if no test is running.
    refresh_ = new QTimer(this);
    refresh_->setInterval(250);
    connect(refresh_, &QTimer::timeout, this, [this] {
        showTestResult();
        showLinkState();
    });
    connect(test_, &QPushButton::clicked, this, &PlantLinkOptionsPage::testConnection);
    connect(tls_, &QCheckBox::toggled, this, &PlantLinkOptionsPage::tlsToggled);
    connect(prefix_, &QLineEdit::textChanged, this, &PlantLinkOptionsPage::showTopics);
    connect(consoleName_, &QLineEdit::textChanged, this, &PlantLinkOptionsPage::showTopics);
    // textEdited fires for the operator's typing but not for setText, so a password read back late
    // cannot overwrite one typed in the meantime.
    connect(passwordBox_, &QLineEdit::textEdited, this, [this] { passwordTyped_ = true; });
    connect(&password_, &PlantLinkPassword::placeChanged, this, &PlantLinkOptionsPage::showPasswordPlace);
}

PlantLinkOptionsPage::~PlantLinkOptionsPage() = default;

void PlantLinkOptionsPage::load(QSettings& ini) {
    const PlantLinkOptions options = readPlantLinkIni(ini, computerName_);
    enabled_->setChecked(options.enabled);
    host_->setText(QString::fromStdString(options.host));
    tls_->setChecked(options.tls);
    // Called directly because setChecked emits toggled only on a change. The port is set
    // afterwards, so any port swap made by tlsToggled is replaced by the port from the file.
    tlsToggled(options.tls);
    port_->setValue(options.port);
    caFile_->setText(QString::fromStdString(options.caFile));
    certFile_->setText(QString::fromStdString(options.certFile));
    keyFile_->setText(QString::fromStdString(options.keyFile));
    user_->setText(QString::fromStdString(options.user));
    prefix_->setText(QString::fromStdString(options.topicPrefix));
    consoleName_->setText(QString::fromStdString(options.consoleName));
    qos_->setCurrentIndex(options.valuesQos);
    // The box is emptied and the typed flag cleared before the read. An answer that comes at once
    // fills the box; a late one fills it only if the operator has not typed.
    passwordBox_->clear();
    passwordTyped_ = false;
    // The callback may run after the page is gone; the QPointer then reads null and nothing is
    // done.
    password_.read(ini, [page = QPointer(this)](const QString& text) {
        if (page && !page->passwordTyped_) page->passwordBox_->setText(text);
    });
    password_.probe();
    testResult_->clear();
    showTopics();
    showPasswordPlace();
    showLinkState();
}

void PlantLinkOptionsPage::save(QSettings& ini) {
    // The password goes wherever PlantLinkPassword keeps it, with the box's text exactly as it
    // stands, empty text included.
    writePlantLinkIni(ini, options());
    password_.write(ini, passwordBox_->text());
}

PlantLinkOptions PlantLinkOptionsPage::options() const {
    PlantLinkOptions options;
    options.enabled = enabled_->isChecked();
    options.host = host_->text().trimmed().toStdString();
    options.port = port_->value();
    options.tls = tls_->isChecked();
    options.caFile = caFile_->text().trimmed().toStdString();
    options.certFile = certFile_->text().trimmed().toStdString();
    options.keyFile = keyFile_->text().trimmed().toStdString();
    options.user = user_->text().trimmed().toStdString();
    // Unlike the other texts, the password is not trimmed, so its spaces are kept.
    options.password = passwordBox_->text().toStdString();
    options.topicPrefix = prefix_->text().trimmed().toStdString();
    options.consoleName = consoleName_->text().trimmed().toStdString();
    // Any index but 1 reads as QoS 0.
    options.valuesQos = qos_->currentIndex() == 1 ? 1 : 0;
    return options;
}

// Checks what is on screen, not what the file holds, so OK is refused until the edits pass
// optionsProblem.
QString PlantLinkOptionsPage::problem() const {
    return QString::fromStdString(optionsProblem(options()));
}

void PlantLinkOptionsPage::showEvent(QShowEvent* event) {
    OptionsPage::showEvent(event);
    showLinkState();
    refresh_->start();
}

void PlantLinkOptionsPage::hideEvent(QHideEvent* event) {
    OptionsPage::hideEvent(event);
    // While a test is still running the timer keeps going, so its result is still collected and
    // the test released even with the page hidden.
    if (!running_) refresh_->stop();
}

// The usual port goes with the choice, unless the operator set another.
void PlantLinkOptionsPage::tlsToggled(bool on) {
    // For example, with TLS ticked and the port at kDefaultPort, the port becomes kDefaultTlsPort;
    // unticking turns kDefaultTlsPort back into kDefaultPort.
    for (QWidget* control : tlsControls_) control->setEnabled(on);
    if (on && port_->value() == PlantLinkOptions::kDefaultPort) port_->setValue(PlantLinkOptions::kDefaultTlsPort);
    if (!on && port_->value() == PlantLinkOptions::kDefaultTlsPort) port_->setValue(PlantLinkOptions::kDefaultPort);
}

void PlantLinkOptionsPage::showTopics() {
    // Trimmed the same way as in options(), so the line shows the topics as they would be saved:
    // prefix "plant" and name "line1" give "plant/line1/".
    const QString base = prefix_->text().trimmed() + "/" + consoleName_->text().trimmed() + "/";
    topics_->setText("Topics under " + base + ": status, slot/1..16/live, slot/1..16/health, events");
}

void PlantLinkOptionsPage::showPasswordPlace() {
    passwordPlace_->setText(password_.placeText());
}

void PlantLinkOptionsPage::testConnection() {
    // One test at a time: a click while one runs does nothing, and the button stays disabled until
    // the result is shown.
    if (running_) return;
    // The test uses the options on screen, unsaved, typed password included.
    running_ = std::make_unique<ConnectionTest>(options(), makeClient_);
    test_->setEnabled(false);
    testResult_->setText("Connecting to " + QString::fromStdString(options().brokerName()) + "...");
    // start restarts a timer that is already running, so polling for the result goes on whether or
    // not the page was shown.
    refresh_->start();
    showTestResult();
}

// Polled by the timer: nullopt means the test is still going. Once a result is there it is shown,
// the test is destroyed and the button is enabled again.
void PlantLinkOptionsPage::showTestResult() {
    if (!running_) return;
    const std::optional<std::string> result = running_->result();
    if (!result) return;
    testResult_->setText(QString::fromStdString(*result));
    running_.reset();
    test_->setEnabled(true);
}

// The failure count and the last failure are shown only while the link is backing off.
void PlantLinkOptionsPage::showLinkState() {
    const LinkStatus status = linkStatus_();
    QString text = "The link now: ";
    switch (status.state) {
        case LinkState::Disconnected: text += "off"; break;
        case LinkState::Connecting: text += "connecting to " + QString::fromStdString(status.broker); break;
        case LinkState::Connected: text += "connected to " + QString::fromStdString(status.broker); break;
        case LinkState::BackingOff:
            text += "waiting to try " + QString::fromStdString(status.broker) + " again (" +
                    QString::number(status.failedAttempts) + " attempts failed: " +
                    QString::fromStdString(status.lastFailure) + ")";
            break;
    }
    // Waiting events are appended in every state, as in "The link now: off; 3 events wait".
    if (status.queuedEvents != 0) text += "; " + QString::number(status.queuedEvents) + " events wait";
    linkState_->setText(text);
}

// Modeless, and one at a time: the console goes on polling while the operator looks for a file.
void PlantLinkOptionsPage::chooseFile(QLineEdit* into, const QString& title) {
    // A second Browse while a dialog is open brings that same dialog forward, even from another
    // row; it still fills the field it was opened for.
    if (fileDialog_) {
        fileDialog_->raise();
        fileDialog_->activateWindow();
        return;
    }
    fileDialog_ = new QFileDialog(this, title, into->text());
    // The dialog deletes itself when it closes, whether a file was chosen or not.
    fileDialog_->setAttribute(Qt::WA_DeleteOnClose);
    fileDialog_->setFileMode(QFileDialog::ExistingFile);
    // The dialog starts from the field's current text and writes the chosen path straight into
    // that field.
    connect(fileDialog_, &QFileDialog::fileSelected, into, &QLineEdit::setText);
    fileDialog_->show();
}

}  // namespace dalmora
