#pragma once
// The catalog editor's main window: a docking host with the menus and toolbars, the
// catalog pane and the property pane, and a status bar that shows the progress texts and
// error lines of every editor window. It owns the file commands, the question about
// unsaved changes, the pane toggles, the help document and the forwarding of folder
// selections and edits between the two panes, which never call each other.
#include <QMainWindow>

#include <memory>
#include <string>
#include <thread>

#include "CatalogStamp.h"
#include "DockingControl.h"
#include "Event.h"
#include "Map.h"

class QCloseEvent;
class QDockWidget;
class QMenu;
class QPushButton;

namespace NBRDLE {
class Transfer;
struct TransferResult;
}

namespace NBRCatalogEditor {

class CatalogWindow;
class DocumentForm;
class DownloadDialogForm;
class Global;
class PropertiesWindow;

class MainForm : public QMainWindow {
 public:
  explicit MainForm(Global& global, QWidget* parent = nullptr);
  ~MainForm() override;

  // Builds the docking host (default layout, then "catalog.dsl" when there is one), binds
  // the commands, hosts the panes and opens the catalog of the command line.
  void Form_Load();

  void cmdFileNew_Click();
  void cmdFileOpen_Click();
  void cmdFileSave_Click();
  void cmdFileSaveAs_Click();
  void cmdFileExit_Click();
  void cmdViewCatalog_Click();
  void cmdViewProperties_Click();
  void cmdHelpDoc_Click();
  void Command1_Click();

  // A folder chosen in the tree goes to the property pane; a folder edited in the property
  // pane goes to the tree. Errors pass to the caller.
  void SelectFolder(const std::string& sKey, const std::string& sTag);
  void UpdateFolder(const std::string& sKey, const std::string& sTag);
  // Downloads the map's picture into Temp on a worker thread, with the progress dialog;
  // once it has arrived, caches it as the map's newest frame and opens the preview. A
  // second download while one runs is refused.
  void DownloadMap(const std::shared_ptr<NBRMap::Map>& map);
  bool DownloadRunning() const { return worker_.joinable(); }
  // Converts the map's downloaded picture to JPEG and makes it frame 1 in Cache.
  void CacheFile(const NBRMap::Map& map);
  // Shows the map's preview, reusing its open one.
  void MM_OpenMap(const std::shared_ptr<NBRMap::Map>& map);
  DocumentForm* Preview(const std::string& id) const;
  DownloadDialogForm* DownloadDialog() const { return downloadDialog_; }

  // Set by the progress dialog's Cancel; cleared when a download starts.
  bool mCancelDownload = false;

  NBRClient::DockingControl& Docking() { return *dsMain_; }
  const std::string& CatalogFile() const { return catalog_.Path(); }
  const std::shared_ptr<NBRMap::Map>& SelectedMap() const { return mSelectedMap_; }
  QDockWidget* wndCatalogWindow() const { return wndCatalogWindow_; }
  QDockWidget* wndPropertiesWindow() const { return wndPropertiesWindow_; }
  CatalogWindow* CatalogForm() const;
  PropertiesWindow* PropertiesForm() const;
  QPushButton* Command1() const { return command1_; }
  QMenu* DownloadPopup() const { return downloadPopup_; }
  // The status bar's text.
  QString StatusText() const;
  void SetStatus(const QString& text);
  bool Unloaded() const { return unloaded_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct CommandSpec;
  static const std::vector<CommandSpec>& CommandTable();

  void BuildDockingHost();
  void InitTools();
  void InitWindows();
  bool OpenCatalog(const std::string& file);
  // The property pane's value still being typed joins the catalog before it is saved or asked about.
  void TakeEditedRow();
  // Each traps its errors and shows them in the status bar; true when the catalog was saved.
  // Save asks before it writes over a file changed on disk since the editor read or wrote it;
  // `whatStays` ends the notice of a save that left the file as it was.
  bool SaveCatalog(const QString& whatStays = {});
  bool SaveCatalogAs(const QString& whatStays = {});
  enum class OverChanged { Write, AskAgain, LeftAsItIs };
  // The catalog's version on disk, saved by another program, is kept whole beside it and the
  // user asked whether to write over it; only that version is written over, and one saved while
  // the question was open is asked about in its turn. One no copy can be made of is left as it is.
  OverChanged AskToWriteOverChanged(const QString& whatStays);
  // The status line and a notice, for a save that left the file as it was.
  void TellLeftAsItWas(const QString& text);
  // Asks about unsaved changes before they would be lost; true when the editor may go on.
  bool UnsavedChangesSettled();
  void TogglePane(const char* command, QDockWidget* pane);
  void SyncPaneCommand(QDockWidget* pane);
  // Beeps and shows "prefix description IN source." for the error being handled.
  void ReportCaught(const QString& prefix);
  void MM_SelectMap(const std::shared_ptr<NBRMap::Map>& map);
  void DownloadFinished(const NBRDLE::TransferResult& result, const std::shared_ptr<NBRMap::Map>& map);
  void CancelDownload();
  void EndDownload();
  std::vector<DocumentForm*> Previews() const;

  Global& global_;
  std::unique_ptr<NBRClient::DockingControl> dsMain_;
  QDockWidget* wndCatalogWindow_ = nullptr;
  QDockWidget* wndPropertiesWindow_ = nullptr;
  QPushButton* command1_ = nullptr;
  QMenu* downloadPopup_ = nullptr;
  // The open catalog file as the editor last read or wrote it.
  NBRMap::CatalogStamp catalog_;
  std::shared_ptr<NBRMap::Map> mSelectedMap_;
  bool unloaded_ = false;
  Platform::ScopedConnection selectMap_;
  Platform::ScopedConnection openMap_;
  DownloadDialogForm* downloadDialog_ = nullptr;
  std::shared_ptr<NBRDLE::Transfer> transfer_;
  std::thread worker_;
};

}  // namespace NBRCatalogEditor
