#include "GPSAutoDetectForm.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include "ClientContext.h"
#include "Error.h"
#include "NMEAComm.h"
#include "NamedFont.h"
#include "PlainText.h"
#include "SettingsStore.h"
#include "Twips.h"

namespace NBRClient {

namespace {

constexpr const char* kTitle = "GPS Auto-Detect";
constexpr const char* kAutoDetectSource = "GPSAutoDetectForm";
constexpr const char* kLineSettings = "4800,N,8,1";


}  // namespace

GPSAutoDetectForm::GPSAutoDetectForm(QWidget* parent) : GPSAutoDetectForm(Host{}, parent) {}

GPSAutoDetectForm::GPSAutoDetectForm(Host host, QWidget* parent) : QDialog(parent), host_(std::move(host)) {
  if (!host_.DeviceForPort)
    host_.DeviceForPort = [](std::int16_t port) {
      return NMEAComm::DeviceForPort(port, Platform::DefaultSettingsStore());
    };
  setObjectName("GPSAutoDetectForm");
  setWindowTitle("Auto-Detecting GPS Settings...");
  // A fixed tool window: no minimise or maximise button, no task-bar entry.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFont(MapKit::NamedFont("Tahoma", 8.25));

  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(Px(180), Px(120), Px(120), Px(120));
  line->setSpacing(0);
  line->addWidget(PlainLabel("Listening for GPS on COM Port #", this));
  COMLabel_ = PlainLabel(this);
  COMLabel_->setObjectName("COMLabel");
  QFont bold = COMLabel_->font();
  bold.setBold(true);
  COMLabel_->setFont(bold);
  COMLabel_->setAlignment(Qt::AlignCenter);
  COMLabel_->setFixedWidth(Px(360));
  line->addWidget(COMLabel_);
  line->addWidget(PlainLabel("...", this));
  line->addSpacing(Px(180));
  line->addStretch(1);
  CancelButton_ = new QPushButton("Cancel", this);
  CancelButton_->setObjectName("CancelButton");
  CancelButton_->setAutoDefault(false);
  line->addWidget(CancelButton_);
  // The form's size less its title bar and borders, or more where the font needs it.
  setMinimumSize(Px(4560), Px(1170) - Px(390));
  line->setSizeConstraint(QLayout::SetFixedSize);

  Timer1_ = new QTimer(this);
  Timer1_->setSingleShot(true);
  Timer1_->setInterval(host_.WaitMs);

  connect(CancelButton_, &QPushButton::clicked, this, [this] { reject(); });
  connect(Timer1_, &QTimer::timeout, this, [this] {
    try {
      Timer1_Timer();
    } catch (...) {
      ReportCaught("GPSAutoDetectForm:Timer1_Timer");
    }
  });
}

GPSAutoDetectForm::~GPSAutoDetectForm() {
  try {
    ClosePort();
  } catch (...) {
  }
}

void GPSAutoDetectForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The search begins once the window's modal display runs, so that every ending can
  // close it.
  if (!loaded_)
    QTimer::singleShot(0, this, [this] {
      try {
        Form_Load();
      } catch (...) {
        ReportCaught("GPSAutoDetectForm:Form_Load");
      }
    });
}

void GPSAutoDetectForm::Form_Load() {
  if (loaded_) return;
  loaded_ = true;
  Inform("Before continuing...\nMake sure your GPS is connected and no other applications are using it.");
  // Cancelled while the notice was up.
  if (ended_) return;
  TryPort(1);
}

void GPSAutoDetectForm::TryPort(std::int16_t n) {
  // Ports that do not open cost no waiting: the next one is tried at once.
  for (;;) {
    if (ended_) return;
    try {
      COMLabel_->setText(QString::number(n));
      OpenPort(n);
      mCOMPort = n;
      Timer1_->start();
      return;
    } catch (...) {
      ClosePort();
      if (n >= kLastPort) {
        EndWithoutPort();
        return;
      }
      ++n;
    }
  }
}

void GPSAutoDetectForm::Timer1_Timer() {
  Timer1_->stop();
  ClosePort();
  if (ended_) return;
  if (mCOMPort >= kLastListenedPort) {
    EndWithoutPort();
    return;
  }
  TryPort(static_cast<std::int16_t>(mCOMPort + 1));
}

void GPSAutoDetectForm::reject() {
  Timer1_->stop();
  mCOMPort = 0;
  ended_ = true;
  ClosePort();
  QDialog::reject();
}

std::int16_t GPSAutoDetectForm::OpenPortNumber() const { return NMEA1.PortOpen() ? NMEA1.CommPort() : 0; }

void GPSAutoDetectForm::OpenPort(std::int16_t n) {
  NMEA1.SetCommPort(n);
  const std::string device = host_.DeviceForPort(n);
  if (device.empty())
    Platform::Raise(NBRGPS::TermiosSerialPort::kInvalidPortNumber, kAutoDetectSource, "Invalid port number");
  NMEA1.SetDevicePath(device);
  NMEA1.SetSettings(kLineSettings);
  NMEA1.SetPortOpen(true);
  listened_.push_back(n);
  // A sentence begun on the previous port must not be finished by this one.
  reader_.Clear();
  notifier_ = new QSocketNotifier(static_cast<qintptr>(NMEA1.FileDescriptor()), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    try {
      NMEA1_ReadyRead();
    } catch (...) {
      ReportCaught("GPSAutoDetectForm:NMEA1_ReceiveSentence");
    }
  });
}

void GPSAutoDetectForm::ClosePort() {
  if (notifier_) {
    // It may be the notifier whose signal is running now.
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
  }
  NMEA1.SetPortOpen(false);
  reader_.Clear();
}

void GPSAutoDetectForm::NMEA1_ReadyRead() {
  if (!NMEA1.PortOpen()) return;
  const std::string input = NMEA1.Input();
  if (input.empty()) {
    // Readable without data: the device hung up. It stays silent for the rest of its wait.
    if (notifier_) notifier_->setEnabled(false);
    return;
  }
  // Only a whole sentence with a matching checksum counts: line noise of some other serial
  // device must not pass for a receiver.
  for (const NBRGPS::NmeaSentence& sentence : reader_.Feed(input).sentences) {
    if (!sentence.hasChecksum) continue;
    NMEA1_ReceiveSentence();
    return;
  }
}

void GPSAutoDetectForm::NMEA1_ReceiveSentence() {
  mCOMPort = NMEA1.CommPort();
  Timer1_->stop();
  ClosePort();
  ended_ = true;
  Inform("GPS Dectected on COM " + QString::number(mCOMPort));
  done(QDialog::Accepted);
}

void GPSAutoDetectForm::EndWithoutPort() {
  mCOMPort = 0;
  ended_ = true;
  Inform("Unable to detect GPS settings.");
  done(QDialog::Rejected);
}

void GPSAutoDetectForm::Inform(const QString& text) {
  if (host_.Inform)
    host_.Inform(this, kTitle, text);
  else
    ShowPlainMessage(this, QMessageBox::Information, kTitle, text);
}

}  // namespace NBRClient
