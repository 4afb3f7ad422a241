#pragma once
// The property pane: the settings of the map or folder last chosen, as 18 rows of caption
// and value. A map's rows are written back into its Map whenever a value box loses the
// focus, followed by MapManager::UpdateSettings; a folder uses only the last three rows,
// which go back into its tag through the main window. Four spinners move a map's bounds up
// to 50 degrees either way from the values it was shown with, so that the preview can be
// aligned by eye.
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "Event.h"
#include "Map.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QScrollBar;

namespace NBRCatalogEditor {

class Global;

class PropertiesWindow : public QWidget {
 public:
  struct Host {
    // Hands a folder's edited tag to the main window.
    std::function<void(const std::string& key, const std::string& tag)> UpdateFolder;
  };

  static constexpr int RowCount = 18;
  enum Row { Title, URL, LastUpdated, ID, Username, Password, Checked, DownloadInterval, AnimationFrames, Headers,
             Left, Top, Right, Bottom, Legend, Smoothing, Transparency, Filter };
  static constexpr const char* FolderOnly = "This setting can only be made at the folder level.";

  PropertiesWindow(Global& global, Host host, QWidget* parent = nullptr);
  ~PropertiesWindow() override;

  void Disable();
  void Enable();
  // Empties every value box and forgets the map or folder shown.
  void ClearProperties();
  // Shows a folder: its display values in the last three rows.
  void SelectFolder(const std::string& key, const std::string& tag);
  // The folder tag's filter, transparency and smoothing; empty values for a tag without them.
  static std::array<std::string, 3> ParseFolderTag(const std::string& tag);
  // Writes every row back into the map or folder shown. Nothing is written unless every
  // row converts; the rows that do not are marked.
  void WriteBack();
  // Writes back a value typed since the last write-back, whose box still has the focus: the
  // box loses it only when another widget takes it, which the toolbar's buttons do not. Every
  // save, the question about unsaved changes and a change of the map or folder shown take it
  // first.
  void TakeEditedRow();

  const std::string& ShownMapID() const { return shownMap_; }
  const std::string& ShownFolderKey() const { return shownFolder_; }
  QLineEdit* PropertyValue(int row) const { return values_[row]; }
  QLineEdit* NameLabel(int row) const { return names_[row]; }
  // The spinners beside the rows Left, Top, Right and Bottom.
  QScrollBar* Spinner(int row) const { return spinners_[row - Left]; }
  QString PropertyName() const;
  QString PropertyDesc() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void MM_SelectMap(const std::shared_ptr<NBRMap::Map>& map);
  void MM_UpdateSettings(const std::shared_ptr<NBRMap::Map>& map);
  void FillFromMap(const NBRMap::Map& map);
  void ShowRow(int row);
  void SetRowLook(int row, bool enabled, bool grey);
  void Spinner_Change(int row);
  void FolderValue_Edited(int row);
  // False when a row does not convert; the catalog counts as changed only when a value did.
  bool WriteMap(NBRMap::Map& map);
  void WriteFolder();

  Global& global_;
  Host host_;
  QScrollArea* container_;
  std::array<QLineEdit*, RowCount> names_{};
  std::array<QLineEdit*, RowCount> values_{};
  std::array<QScrollBar*, 4> spinners_{};
  std::array<double, 4> base_{};  // XMin, YMax, XMax, YMin when the map was shown
  QLabel* propertyName_;
  QLabel* propertyDesc_;
  std::string shownMap_;
  std::string shownFolder_;
  bool loading_ = false;
  bool edited_ = false;  // a value was typed since the last write-back
  Platform::ScopedConnection selectMap_;
  Platform::ScopedConnection updateSettings_;
};

}  // namespace NBRCatalogEditor
