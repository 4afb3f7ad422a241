/*
 * Reads a serial port and turns its bytes into decoded sentences. OnReadyRead drains the port and
 * hands each block to Take, which frames it, decodes the sentences and raises ReceiveSentence. The
 * reader carries an unfinished sentence from one block to the next, so opening and closing both
 * clear it. Baud rate and port number are read only in OpenPort, so a change takes effect at the
 * next opening.
 */
#include "NMEAComm.h"

#include "AppName.h"
#include "ClientContext.h"
#include "Error.h"
#include "TermiosSerialPort.h"

namespace NBRClient {

namespace {
constexpr const char* kSource = "NMEAComm";
}  // namespace

NMEAComm::NMEAComm(Platform::SettingsStore& settings, QObject* parent)
    : QObject(parent), settings_(settings), port_(std::make_unique<QSerialPort>()) {
  connect(port_.get(), &QSerialPort::readyRead, this, &NMEAComm::OnReadyRead);
  connect(port_.get(), &QSerialPort::errorOccurred, this, &NMEAComm::OnError);
}

NMEAComm::~NMEAComm() = default;

std::string NMEAComm::DeviceForPort(std::int16_t port, const Platform::SettingsStore& settings) {
  const std::string custom = settings.Get(kApp, "UserSettings", "GPSDevicePath");
  // The override is returned before the number is looked at, so with it set even a number outside
  // the table opens this device.
  if (!custom.empty()) return custom;
  return NBRGPS::TermiosSerialPort::DeviceForPort(port);
}

void NMEAComm::OpenPort() {
  if (port_->isOpen()) ClosePort();
  const std::string device = DeviceForPort(portNumber_, settings_);
  if (device.empty())
    Platform::Raise(kInvalidPortNumber, kSource, "Invalid port number " + std::to_string(portNumber_));
  port_->setPortName(QString::fromStdString(device));
  port_->setBaudRate(baudRate_ == Baud9600 ? QSerialPort::Baud9600 : QSerialPort::Baud4800);
  port_->setDataBits(QSerialPort::Data8);
  port_->setParity(QSerialPort::NoParity);
  port_->setStopBits(QSerialPort::OneStop);
  port_->setFlowControl(QSerialPort::NoFlowControl);
  port_->setReadBufferSize(kMaxRead);
  if (!port_->open(QIODevice::ReadOnly))
    Platform::Raise(kDeviceNotAvailable, kSource, device + ": " + port_->errorString().toStdString());
  // A new connection must not finish a sentence begun on an old one.
  reader_.Clear();
  bytesRead_ = 0;
}

void NMEAComm::ClosePort() {
  if (port_->isOpen()) port_->close();
  reader_.Clear();
}

bool NMEAComm::IsOpen() const { return port_->isOpen(); }

void NMEAComm::OnReadyRead() {
  // A Qt slot: nothing may escape it.
  try {
    // A ReceiveSentence handler may close the port while Take runs, so the open state is tested
    // again before each read.
    while (port_->isOpen() && port_->bytesAvailable() > 0) {
      const QByteArray bytes = port_->read(kMaxRead);
      if (bytes.isEmpty()) break;
      bytesRead_ += static_cast<std::uint64_t>(bytes.size());
      Take(bytes);
    }
  } catch (...) {
    ReportCaught("NMEAComm_ReceiveSentence");
  }
}

void NMEAComm::OnError(QSerialPort::SerialPortError error) {
  // A hang-up leaves the descriptor readable for ever: unless the port is closed, every
  // turn of the event loop reports the same read error again.
  if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError) return;
  try {
    // Errors from a port that is not open, such as a failed open, stop here and raise no PortLost.
    if (!port_->isOpen()) return;
    port_->clearError();
    // Closing comes before the event, so a handler finds the port closed and can call OpenPort
    // itself.
    ClosePort();
    PortLost.Raise();
  } catch (...) {
    ReportCaught("NMEAComm_OnError");
  }
}

void NMEAComm::Take(const QByteArray& bytes) {
  const NBRGPS::NmeaReadResult result =
      reader_.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  // Line noise recurs; one console report per run says the input is garbled.
  if (!result.errors.empty() && ClientContext::Instance().ReportOnce("NMEAComm:garbled"))
    WriteLine("GPS input: " + result.errors.front().Description());
  for (const NBRGPS::NmeaSentence& sentence : result.sentences) {
    GPSSentence decoded;
    // Decoding and delivery have separate try blocks: a bad sentence is skipped, and a throwing
    // handler does not cost the sentences after it their events.
    try {
      decoded = GPSSentence::Decode(sentence);
    } catch (const Platform::Error& e) {
      if (ClientContext::Instance().ReportOnce("NMEAComm:undecoded")) ReportError(kSource, e);
      continue;
    }
    try {
      ReceiveSentence.Raise(decoded);
    } catch (...) {
      ReportCaught("NMEAComm_ReceiveSentence");
    }
  }
}

}  // namespace NBRClient
