#pragma once
// The frame every summary list shares: the list with its columns, the no-data text, key
// forwarding to the map, activation (one summary pane is the active one), the shared popup
// with Center and Details, selection by the user and by the storm data manager, column
// sorting, and the skeleton of a rebuild. Each kind's pane fills in its rows.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QUrl>
#include <QWidget>

#include "DateTime.h"
#include "Event.h"
#include "SummaryModel.h"

class QAction;
class QLabel;
class QMenu;
class QTreeView;
class QUrl;

namespace NBRConfig {
class ConfigurationManager;
}
namespace NBRSTManager {
class StormTrackingManager;
}

namespace NBRClient {

class SummaryWindow : public QWidget {
  Q_OBJECT

 public:
  struct GPSFix {
    double latitude = 0;
    double longitude = 0;
  };

  // What the panes use of the rest of the client. Null tools are allowed: the pane then
  // makes its own. Empty callbacks are skipped.
  struct Host {
    std::shared_ptr<NBRSTManager::StormTrackingManager> StormTracking;
    std::shared_ptr<NBRConfig::ConfigurationManager> Config;
    // The main window's shared tools "SummaryCenter" and "SummaryDetails" and the popup
    // "SummaryWindowPopup" that holds them.
    QAction* cmdSummaryCenter = nullptr;
    QAction* cmdSummaryDetails = nullptr;
    QMenu* SummaryWindowPopup = nullptr;
    // The maker's web site, without a trailing "/".
    std::string WebSite;

    // Hands a key (Qt key code, modifier mask) to the active map window.
    std::function<void(int, int)> Window_KeyDown;
    std::function<bool()> GPSActive;
    std::function<GPSFix()> GPS;
    // The caption of the pane's docking pane.
    std::function<void(const std::string&)> SetCaption;
    // Whether the pane's docking pane is the selected one, and making it so.
    std::function<bool()> PaneSelected;
    std::function<void()> SelectPane;
    // Opens an http or https address in the browser.
    std::function<void(const std::string&)> OpenURL;
  };

  // Shared with the map cards: an http or https address to `open`, and a page of the maker's
  // web site `site` (without a trailing "/").
  static void OpenLink(const QUrl& url, const std::function<void(const std::string&)>& open);
  static QUrl MakerPage(const std::string& site, const QString& path);

  struct Column {
    const char* key;  // empty for none
    const char* caption;
    int twips;  // 0 hides the column; it still holds its data
  };

  // What sets one kind of pane apart.
  struct Kind {
    const char* FormName;
    const char* KindWord;
    const char* NoDataText;
    std::int32_t CenterZoom;
    bool HasDetails;
    // The row is selected on a left-button release anywhere over the list, not on a row click.
    bool SelectsOnRelease;
    bool WhiteBackground;
    std::vector<Column> Columns;
    // Appended to a row's icon key where the panels draw such a picture: the watch list's
    // "TOR" row shows a tornado watch, as the detail pane does, not a tornado warning.
    const char* IconSuffix = "";
  };

  SummaryWindow(const Kind& kind, Host host, QWidget* parent = nullptr);
  ~SummaryWindow() override;

  const Kind& kind() const { return kind_; }

  // True in the summary pane activated last only.
  bool bActive = false;

  // ---- Handlers ----
  void Form_Activate();
  void cmdSummaryCenter_Click();
  void cmdSummaryDetails_Click();
  // Shows the popup at a screen point; this pane is then the one the popup acts for.
  void ShowPopup(const QPoint& screen);
  // Sorts by column k (the icon column is 0): a second click on the same column flips the order.
  void ColumnClick(int k);
  // The pane's web page, run by a double click and by Details (which trap its errors). Panes
  // without one do nothing.
  virtual void DblClick() {}

  // ---- State other code and tests read ----
  QTreeView* List() const { return list_; }
  QLabel* NoDataTextBox() const { return noData_; }
  SummaryModel* Model() const { return model_; }
  QMenu* Popup() const { return popup_; }
  QAction* CenterCommand() const { return center_; }
  QAction* DetailsCommand() const { return details_; }
  // The text of a cell by its place in the list as shown (sorted or not).
  QString ShownText(int row, int column) const;
  int ShownRowCount() const;
  int SortKey() const { return sortKey_; }
  Qt::SortOrder SortOrder() const { return sortOrder_; }
  bool Sorted() const { return sorted_; }
  // The source row of the selected row, -1 for none.
  int SelectedRow() const;
  // The tag of the selected row, empty for none.
  std::string SelectedTag() const;

 protected:
  // The selection event of the pane's kind: highlights the row of that Index; false when
  // the list has no such row.
  bool Selected(const std::string& index);
  // Replaces all rows with what `fill` adds (rows added before an error stay), then sets the
  // caption; an error is written to the console with `errorSource` and keeps the caption.
  void Rebuild(std::int32_t count, const std::function<void(std::vector<SummaryRow>&)>& fill,
               const std::function<std::string()>& caption, const std::function<std::string()>& errorSource);
  void Rebuild(std::int32_t count, const std::function<void(std::vector<SummaryRow>&)>& fill,
               const std::function<std::string()>& caption, const char* errorSource) {
    Rebuild(count, fill, caption, [errorSource] { return std::string(errorSource); });
  }
  // "Title (time, count noun)", the time local.
  static std::string CountCaption(const char* title, Platform::Date time, std::int32_t count, const char* noun);
  // Connects a handler to an event of the storm data manager for the pane's life.
  template <typename Event, typename Handler>
  void Listen(Event& event, Handler handler) {
    connections_.emplace_back(event, event.Connect(std::move(handler)));
  }
  // A new row of this kind for the record's Index.
  SummaryRow NewRow(const std::string& index) const;
  // The user's position: the GPS fix while the GPS is active, else the home position.
  GPSFix UserPosition() const;
  // The number a text reads as, for sorting; NaN for a text that is no number.
  static double NumberOf(const std::string& text);
  // Hands an address to the browser; only http and https addresses go (an empty one does not).
  void OpenLink(const QUrl& url) const { OpenLink(url, host_.OpenURL); }
  // The maker's web server and the Storm Prediction Center's, as addresses.
  QUrl MakerPage(const QString& path) const { return MakerPage(host_.WebSite, path); }
  static QUrl StormPredictionCenterPage(const QString& path);
  // The last n characters of n blanks followed by the text.
  static QString Pad(const QString& text, int n);
  static QString Pad(const std::string& text, int n) { return Pad(QString::fromStdString(text), n); }

  Host host_;
  std::vector<Platform::ScopedConnection> connections_;

  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SelectItem(const std::string& tag);
  void ShowNoData(bool show);
  void PlaceNoData();

  const Kind& kind_;
  QTreeView* list_ = nullptr;
  SummaryModel* model_ = nullptr;
  SummarySortModel* sorter_ = nullptr;
  QLabel* noData_ = nullptr;
  QAction* center_ = nullptr;
  QAction* details_ = nullptr;
  QMenu* popup_ = nullptr;
  int sortKey_ = 0;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  bool sorted_ = false;
};

}  // namespace NBRClient
