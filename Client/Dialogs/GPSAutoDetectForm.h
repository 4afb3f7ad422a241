#pragma once
// Finds the serial port on which a GPS receiver sends NMEA sentences: listens on "COM 1",
// "COM 2" and so on at 4800 baud for three seconds each and stops at the first sentence.
// A port that does not open is skipped at once (up to port 32); a silent port 16 or above
// ends the search. The caller shows the window modally and then reads mCOMPort: the port
// found, or 0 when none was found or the user cancelled.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "NmeaReader.h"
#include "TermiosSerialPort.h"

class QLabel;
class QPushButton;
class QSocketNotifier;
class QTimer;

namespace NBRClient {

class GPSAutoDetectForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWaitMs = 3000;
  static constexpr std::int16_t kLastPort = 32;          // skipping stops here
  static constexpr std::int16_t kLastListenedPort = 16;  // a silent port from here on ends it

  struct Host {
    // The device a port number names; empty for none. The shared "COM n" table with the
    // per-user override when not given.
    std::function<std::string(std::int16_t)> DeviceForPort;
    // A notice with an OK button (owner, title, text); a message box when not given.
    std::function<void(QWidget*, const QString&, const QString&)> Inform;
    // How long one port is listened to.
    int WaitMs = kWaitMs;
  };

  explicit GPSAutoDetectForm(QWidget* parent = nullptr);
  explicit GPSAutoDetectForm(Host host, QWidget* parent = nullptr);
  ~GPSAutoDetectForm() override;

  // While searching, the port being listened to; afterwards the port found, or 0.
  std::int16_t mCOMPort = 0;

  // The search's start: the notice, then port 1. Runs once, when the window is first shown.
  void Form_Load();
  // Opens port n and starts its wait, or goes on to the next port when n does not open.
  void TryPort(std::int16_t n);
  // The wait for one port ran out.
  void Timer1_Timer();
  // The "Cancel" button and closing the window.
  void reject() override;

  // ---- State tests read ----
  QLabel* COMLabel() const { return COMLabel_; }
  QPushButton* CancelButton() const { return CancelButton_; }
  QTimer* Timer1() const { return Timer1_; }
  // The port open now, 0 for none.
  std::int16_t OpenPortNumber() const;
  // Every port opened, in order.
  const std::vector<std::int16_t>& PortsListened() const { return listened_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // NMEA1, the window's own NMEA input: its port number, opening at 4800 baud, closing, and
  // each checksummed sentence that arrives.
  void OpenPort(std::int16_t n);
  void ClosePort();
  void NMEA1_ReadyRead();
  void NMEA1_ReceiveSentence();
  void EndWithoutPort();
  void Inform(const QString& text);

  Host host_;
  NBRGPS::TermiosSerialPort NMEA1;
  NBRGPS::NmeaReader reader_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* Timer1_ = nullptr;
  QLabel* COMLabel_ = nullptr;
  QPushButton* CancelButton_ = nullptr;
  bool loaded_ = false;
  bool ended_ = false;
  std::vector<std::int16_t> listened_;
};

}  // namespace NBRClient
