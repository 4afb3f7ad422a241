#pragma once
// The main window's docking host: commands, command bars and panes looked up by their
// keys, the document area that holds the map windows, and the layout file that keeps the
// places and states of all of them from run to run. Other windows find the main window's
// commands and panes through it.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <QAction>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolBar>

#include "KnownFile.h"

class QMainWindow;

namespace NBRClient {

class DocumentTiling;

class DockingControl {
 public:
  explicit DockingControl(QMainWindow& window);

  // A new command under `key` (checkable when asked); replaces nothing.
  QAction* AddCommand(const std::string& key, const QString& text, bool checkable = false);
  // The command under `key` (keys compared without regard to case); error 5 when the
  // layout lacks it.
  QAction* Command(std::string_view key) const;
  QAction* FindCommand(std::string_view key) const;
  // Drops a command from the layout (the command object stays with its owner).
  void RemoveCommand(std::string_view key);

  // A popup command bar under `key`: a menu of commands shown at a screen point.
  QMenu* AddPopup(const std::string& key, const QString& caption);
  // The popup under `key`; error 5 when the layout lacks it.
  QMenu* Popup(std::string_view key) const;
  QMenu* FindPopup(std::string_view key) const;
  // Shows the popup at a screen point given in twips.
  void ShowPopup(std::string_view key, int xTwips, int yTwips) const;

  QToolBar* AddBar(const std::string& key, const QString& caption);
  QToolBar* Bar(std::string_view key) const;
  const std::vector<QToolBar*>& Bars() const { return bars_; }

  // A pane on `area`; panes keep the order in which they were added.
  QDockWidget* AddPane(const std::string& key, const QString& caption, Qt::DockWidgetArea area);
  QDockWidget* Pane(std::string_view key) const;
  const std::vector<QDockWidget*>& Panes() const { return panes_; }
  static std::string Key(const QObject* item);

  // The document area and its document windows, counted from 1 in the order they were added.
  QMdiArea* Documents() const { return documents_; }
  QList<QMdiSubWindow*> DocumentWindows() const;
  // The position of the active document window, 0 when there is none.
  int ActiveDocumentPosition() const;
  // Tiles up to four document windows over the whole document area, until fewer than two
  // are left (then the area shows tabs again).
  void TileDocuments();
  bool DocumentsTiled() const;

  // The layout file: window state (bars, panes, their places and visibility) and the
  // checked states of the commands. A missing or unreadable file changes nothing. True when
  // the file gave the places and sizes of the bars and panes. The save writes over the file
  // only as the load or the last save left it (Platform::KnownFile).
  bool LoadLayout(const std::filesystem::path& file);
  // False when the file was left as it is; this session's layout is then kept beside it.
  [[nodiscard]] bool SaveLayout(const std::filesystem::path& file) const;

 private:
  // The layout file's text.
  std::string LayoutText() const;
  QMainWindow& window_;
  QMdiArea* documents_;
  DocumentTiling* tiling_;
  std::map<std::string, QAction*> commands_;  // folded key -> command
  std::map<std::string, QMenu*> popups_;      // folded key -> popup
  std::vector<QToolBar*> bars_;
  std::vector<QDockWidget*> panes_;
  mutable Platform::KnownFile layoutFile_;
};

}  // namespace NBRClient
