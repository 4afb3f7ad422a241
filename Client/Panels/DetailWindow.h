#pragma once
// The detail pane: a picture of the kind of the storm element selected last and a list of
// its values under bold labels. It follows the storm data manager's selection events.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "Event.h"
#include "MD.h"
#include "METAR.h"
#include "Outlook.h"
#include "Position.h"
#include "Report.h"
#include "StormAttribute.h"
#include "SummaryWindow.h"
#include "Warning.h"
#include "Watch.h"

class QLabel;
class QTreeWidget;

namespace NBRClient {

class DetailWindow : public QWidget {
  Q_OBJECT

 public:
  using Lines = std::vector<std::pair<std::string, std::string>>;

  struct Host {
    std::shared_ptr<NBRSTManager::StormTrackingManager> StormTracking;
    // Hands a key (Qt key code, modifier mask) to the active map window.
    std::function<void(int, int)> Window_KeyDown;
    // The current GPS fix, and whether the GPS Activate command is checked.
    std::function<SummaryWindow::GPSFix()> GPS;
    std::function<bool()> GPSActivateChecked;
  };

  explicit DetailWindow(Host host, QWidget* parent = nullptr);

  // Lists "Label:Value" lines split at CR LF: the label is the text before the line's first
  // colon. A line without a colon is listed as a label alone; empty lines are skipped.
  void FillDetailList(const std::string& text);
  // Lists label and value pairs; line breaks inside a value are shown as blanks.
  void FillDetailList(const Lines& lines);

  void STM_OnWarningSelected(const std::shared_ptr<NBRSTManager::Warning>& W);
  void STM_OnWatchSelected(const std::shared_ptr<NBRSTManager::Watch>& W);
  void STM_OnMDSelected(const std::shared_ptr<NBRSTManager::MD>& W);
  void STM_OnOutlookSelected(const std::shared_ptr<NBRSTManager::Outlook>& W);
  void STM_OnMETARSelected(const std::shared_ptr<NBRSTManager::METAR>& W);
  void STM_OnReportSelected(const std::shared_ptr<NBRSTManager::Report>& W);
  void STM_OnPositionSelected(const std::shared_ptr<NBRSTManager::Position>& W);
  void STM_OnStormAttributesSelected(const std::shared_ptr<NBRSTManager::StormAttribute>& W);

  // ---- State other code and tests read ----
  QTreeWidget* List() const { return DetailListView; }
  QLabel* Icon() const { return IconImage; }
  // The key of the picture shown, empty before the first.
  const QString& PictureKey() const { return pictureKey_; }
  // The listed rows as label and value.
  Lines Rows() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows the picture under the key; an unknown key leaves the picture as it was.
  void SetPicture(const QString& key);
  // Runs one step of a handler; a step that fails is left out.
  static void Step(const std::function<void()>& step);

  Host host_;
  QLabel* IconImage = nullptr;
  QTreeWidget* DetailListView = nullptr;
  QString pictureKey_;
  std::vector<Platform::ScopedConnection> connections_;
};

}  // namespace NBRClient
