#pragma once
// The main window's NMEA receiver input: a serial port opened at 4800 or 9600 baud whose
// bytes are framed into sentences, decoded and announced one by one on the UI thread.
// "COM n" port numbers name devices through one table, which a per-user setting overrides
// (UserSettings\GPSDevicePath under "Nimbrel 2.5": a device path used for every port number).
#include <cstdint>
#include <memory>
#include <string>

#include <QObject>
#include <QSerialPort>

#include "Event.h"
#include "GPSSentence.h"
#include "NmeaReader.h"
#include "SettingsStore.h"

namespace NBRClient {

class NMEAComm : public QObject {
  Q_OBJECT

 public:
  enum BaudRateValue : std::int32_t { Baud4800 = 0, Baud9600 = 1 };

  // Error numbers of a serial control, as hosts know them.
  static constexpr int kInvalidPortNumber = 8002;
  static constexpr int kDeviceNotAvailable = 8010;
  // At most this much input is read per notification; the rest waits for the next.
  static constexpr qint64 kMaxRead = 64 * 1024;

  explicit NMEAComm(Platform::SettingsStore& settings, QObject* parent = nullptr);
  ~NMEAComm() override;

  BaudRateValue BaudRate() const { return baudRate_; }
  void BaudRate(BaudRateValue value) { baudRate_ = value; }
  std::int16_t PortNumber() const { return portNumber_; }
  void PortNumber(std::int16_t value) { portNumber_ = value; }

  // Opens the device for the port number; error kInvalidPortNumber for a number that names
  // none, kDeviceNotAvailable when the device does not open. An open port is closed first.
  void OpenPort();
  void ClosePort();
  bool IsOpen() const;

  // The device a port number names: the per-user override when set, else the table
  // (1-8 /dev/ttyUSB0-7, 9-16 /dev/ttyACM0-7, 17-32 /dev/ttyS0-15), else "".
  static std::string DeviceForPort(std::int16_t port, const Platform::SettingsStore& settings);

  // One event per decoded sentence. Sentences that do not frame or decode are dropped;
  // the first of each run is reported on the console.
  Platform::Event<const GPSSentence&> ReceiveSentence;
  // The device went away while open (unplugged, or its other end closed); the port has been
  // closed already. Raised once per loss.
  Platform::Event<> PortLost;

  // Bytes taken from the port since it was opened (tests wait on it).
  std::uint64_t BytesRead() const { return bytesRead_; }

 private:
  void OnReadyRead();
  void OnError(QSerialPort::SerialPortError error);
  void Take(const QByteArray& bytes);

  Platform::SettingsStore& settings_;
  std::unique_ptr<QSerialPort> port_;
  NBRGPS::NmeaReader reader_;
  BaudRateValue baudRate_ = Baud4800;
  std::int16_t portNumber_ = 1;
  std::uint64_t bytesRead_ = 0;
};

}  // namespace NBRClient
