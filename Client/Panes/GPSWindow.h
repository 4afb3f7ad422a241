#pragma once
// The GPS pane: the state of the client's one receiver under a large status icon, as ten
// labelled values refreshed every second while the receiver or the map windows' simulator
// is on. The icon switches the receiver; a "Settings" button appears when the receiver
// cannot be reached. The pane only reads the receiver's record.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPixmap>
#include <QString>
#include <QWidget>

#include "Event.h"

class QAction;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace NBRClient {

class GPSPosition;

class GPSWindow : public QWidget {
  Q_OBJECT

 public:
  // What the pane uses of the main window. Empty callbacks are skipped; a null simulator
  // tool means no simulator.
  struct Host {
    std::shared_ptr<GPSPosition> GPS;
    // The docking tool "GPSTest" (checkable): the map windows' GPS simulator switch.
    QAction* cmdGPSTest = nullptr;
    // Switches the receiver on or off (the "GPSActivate" command).
    std::function<void()> cmdGPSActivate_Click;
    // The settings dialog on its GPS page.
    std::function<void()> ShowGPSSettings;
    std::function<void(int, int)> Window_KeyDown;
  };

  // The rows' keys, in order.
  static const std::vector<std::string>& RowKeys();

  explicit GPSWindow(Host host, QWidget* parent = nullptr);
  ~GPSWindow() override;

  // Clears the list and adds the ten rows with their bold labels and empty values.
  void BuildGPSRows();
  // Fills every value and the icon from the receiver; a value that fails keeps its text.
  void RefreshGPSValues();

  // Event handlers.
  void GPS_OnActivate();
  void GPS_OnDeactivate();
  void cmdGPSTest_Click(bool checked);
  void GPSTimer_Timer();
  void IconImage_Click();
  void GPSSettingsButton_Click();

  // ---- State other code and tests read ----
  // The value shown in the row with that key.
  QString Value(const std::string& key) const;
  // The key of the picture the icon shows.
  const QString& IconKey() const { return iconKey_; }
  QLabel* IconImage() const { return IconImage_; }
  QTreeWidget* GPSListView() const { return GPSListView_; }
  QPushButton* GPSSettingsButton() const { return GPSSettingsButton_; }
  QTimer* GPSTimer() const { return GPSTimer_; }

  // The status text and icon key for a receiver status; an empty key leaves the icon.
  static QString StatusText(int status, double latitude, double longitude);
  static QString StatusIcon(int status);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Form_Load();
  void SetIcon(const QString& key);
  void SetValue(const std::string& key, const QString& text);
  QTreeWidgetItem* Row(const std::string& key) const;
  void SwitchedOn();
  void SwitchedOff(bool otherSourceOn);
  bool SimulatorOn() const;
  bool ReceiverOn() const;

  Host host_;
  QLabel* IconImage_ = nullptr;
  QTreeWidget* GPSListView_ = nullptr;
  QPushButton* GPSSettingsButton_ = nullptr;
  QTimer* GPSTimer_ = nullptr;
  std::map<QString, QPixmap> GPSImageList;
  QString iconKey_;
  int labelWidth_ = 0;
  std::vector<Platform::ScopedConnection> connections_;
};

}  // namespace NBRClient
