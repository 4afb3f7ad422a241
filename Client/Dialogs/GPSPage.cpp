// Page 3: the serial port and speed of the GPS receiver and the trail switch, with the
// auto-detection that finds the port a receiver talks on.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>

#include "ConfigForm.h"
#include "ConfigurationManager.h"
#include "PageLayout.h"
#include "PlainText.h"

namespace NBRClient {

namespace {

using PageLayout::Named;

// Row r of the port list stands for port r + 1, so COM 1 is row 0 and COM 32 is row 31. Load,
// ShowDevice and Command1_Click all convert by that offset.
constexpr int kPorts = 32;
// These texts are matched exactly against the stored speed, and Command1_Click looks up "4800"
// here, so that entry must keep its spelling.
const char* const kBaudRates[] = {"110",   "300",   "600",   "1200",  "2400",  "4800",   "9600",   "14400",
                                  "19200", "28800", "38400", "56000", "57600", "115200", "128000", "256000"};

// Edits the configuration's GPSConfig through its controls: Load fills them and Save writes them
// back. Detection changes the controls only, so what it finds reaches the configuration through
// Save.
class GPSPage : public ConfigPage {
 public:
  explicit GPSPage(ConfigForm& form) : form_(form) {
    auto* layout = new QFormLayout(form.Frame(3));
    GPSCommCombo = Named<QComboBox>("GPSCommCombo");
    GPSDeviceLabel = Named<QLabel>("GPSDeviceLabel");
    layout->addRow(PlainLabel("Comm Port:"), PageLayout::Pair(GPSCommCombo, GPSDeviceLabel));
    GPSBaudCombo = Named<QComboBox>("GPSBaudCombo");
    layout->addRow(PlainLabel("Baud Rate:"), GPSBaudCombo);
    layout->addRow(PlainLabel("Device Protocol:"), Named<QLabel>("Label4", "NMEA-Compatible Device Required"));
    GPSTrailCheck = Named<QCheckBox>("GPSTrailCheck", "Show GPS Trail on Map");
    layout->addRow(GPSTrailCheck);
    auto* detect = Named<QPushButton>("Command1", "Auto-Detect GPS Settings");
    layout->addRow(detect);
    // The lambda holds the page without a context object, so the connection lasts as long as the
    // button; the page must still exist whenever the button can be clicked.
    QObject::connect(detect, &QPushButton::clicked, [this] { Command1_Click(); });
    // This also fires while Load clears and refills the list, so ShowDevice has to cope with an
    // index of -1.
    QObject::connect(GPSCommCombo, &QComboBox::currentIndexChanged, [this] { ShowDevice(); });
  }

  Stage LoadStage() const override { return Stage::GPS; }

  void Load() override {
    const NBRConfig::GPSConfig& gps = *form_.Config().GPSConfig;
    GPSCommCombo->clear();
    for (int port = 1; port <= kPorts; ++port) {
      GPSCommCombo->addItem(QStringLiteral("COM %1").arg(port), port);
      const QString device = Device(port);
      if (!device.isEmpty()) GPSCommCombo->setItemData(port - 1, PlainToolTip(device), Qt::ToolTipRole);
    }
    GPSBaudCombo->clear();
    for (const char* rate : kBaudRates) GPSBaudCombo->addItem(rate);
    // A stored port outside the list leaves none chosen; Save then keeps it.
    GPSCommCombo->setCurrentIndex(gps.CommPort >= 1 && gps.CommPort <= kPorts ? gps.CommPort - 1 : -1);
    // Filling an empty combo box selects its first row, so this call matters for an unlisted speed
    // too: findText then gives -1, which takes that selection away again.
    GPSBaudCombo->setCurrentIndex(GPSBaudCombo->findText(QString::fromStdString(gps.BaudRate), Qt::MatchExactly));
    GPSTrailCheck->setChecked(gps.ShowTrail);
    ShowDevice();
  }

  void Save() override {
    NBRConfig::GPSConfig& gps = *form_.Config().GPSConfig;
    if (GPSCommCombo->currentIndex() >= 0) gps.CommPort = static_cast<std::int16_t>(GPSCommCombo->currentData().toInt());
    // A stored speed the list does not hold stays, like a port it does not hold.
    if (GPSBaudCombo->currentIndex() >= 0) gps.BaudRate = GPSBaudCombo->currentText().toStdString();
    gps.ShowTrail = GPSTrailCheck->isChecked();
  }

 private:
  // Gives an empty string when the host supplies no lookup; Load then sets no tooltip and the
  // label stays blank.
  QString Device(int port) const {
    if (!form_.host().DeviceForPort) return {};
    return QString::fromStdString(form_.host().DeviceForPort(static_cast<std::int16_t>(port)));
  }

  void ShowDevice() {
    const int index = GPSCommCombo->currentIndex();
    GPSDeviceLabel->setText(index < 0 ? QString() : Device(index + 1));
  }

  // Sets the speed to 4800, the one GPSAutoDetectForm listens at, before asking the host for a
  // port. A result of 7 selects row 6; a result of 0 fails the range test and leaves the chosen
  // port, though the speed stays at 4800.
  void Command1_Click() {
    try {
      GPSBaudCombo->setCurrentIndex(GPSBaudCombo->findText("4800", Qt::MatchExactly));
      // Paints at once, because the detection call below keeps this handler busy until it returns.
      form_.repaint();
      if (!form_.host().DetectGPSPort) return;
      const std::int16_t port = form_.host().DetectGPSPort(&form_);
      if (port >= 1 && port <= kPorts) GPSCommCombo->setCurrentIndex(port - 1);
    } catch (...) {
      form_.ReportFailure("Config:Command1_Click");
    }
  }

  ConfigForm& form_;
  QComboBox* GPSCommCombo;
  QLabel* GPSDeviceLabel;
  QComboBox* GPSBaudCombo;
  QCheckBox* GPSTrailCheck;
};

}  // namespace

std::unique_ptr<ConfigPage> MakeGPSPage(ConfigForm& form) { return std::make_unique<GPSPage>(form); }

}  // namespace NBRClient
