/*
 * Registers commands, popups, bars and panes under string keys and saves or restores their
 * arrangement as XML. Each Add method builds a Qt object, stores its key as a property and records
 * the pointer; the lookups then ignore the key's case. Commands and popups sit in maps under
 * lowercased keys, while bars and panes sit in vectors that are searched in order. LoadLayout
 * matches the file against what is already registered, so add the bars, panes and commands before
 * calling it. LoadLayout and SaveLayout share layoutFile_, and both rely on LayoutText for the
 * current state.
 */
#include "DockingControl.h"

#include <QByteArray>
#include <QMainWindow>

#include "DocumentTiling.h"
#include "Error.h"
#include "Text.h"
#include "Twips.h"
#include "Xml.h"

namespace NBRClient {

namespace {
constexpr char kSource[] = "DockingControl";
// The dynamic property that holds an item's key in its original spelling; Key reads it back for
// searches and for the layout file.
constexpr char kKeyProperty[] = "nbrKey";
// Saved window states carry this version; a layout of another version is not applied.
constexpr int kStateVersion = 1;
}  // namespace

// The initialisers run in the order the members are declared, so documents_ must stay ahead of
// tiling_, which dereferences it.
DockingControl::DockingControl(QMainWindow& window)
    : window_(window), documents_(new QMdiArea(&window)), tiling_(new DocumentTiling(*documents_)) {
  documents_->setObjectName("Documents");
  documents_->setViewMode(QMdiArea::TabbedView);
  documents_->setTabsClosable(true);
  documents_->setTabsMovable(true);
  documents_->setDocumentMode(true);
  window_.setCentralWidget(documents_);
  window_.setDockNestingEnabled(true);
}

QAction* DockingControl::AddCommand(const std::string& key, const QString& text, bool checkable) {
  auto* action = new QAction(text, &window_);
  action->setObjectName(QString::fromStdString(key));
  action->setProperty(kKeyProperty, QString::fromStdString(key));
  action->setCheckable(checkable);
  // Only the map key is folded to lower case. The property keeps the caller's spelling, and that
  // is what LayoutText writes.
  commands_[Platform::ToLowerAscii(key)] = action;
  return action;
}

QAction* DockingControl::FindCommand(std::string_view key) const {
  const auto it = commands_.find(Platform::ToLowerAscii(key));
  return it == commands_.end() ? nullptr : it->second;
}

QAction* DockingControl::Command(std::string_view key) const {
  if (QAction* action = FindCommand(key)) return action;
  Platform::Raise(Platform::InvalidArgument, kSource, "Invalid procedure call or argument: no command \"" + std::string(key) + "\"");
}

// Once erased, the command is no longer found by key and drops out of the next saved layout. An
// unknown key does nothing.
void DockingControl::RemoveCommand(std::string_view key) { commands_.erase(Platform::ToLowerAscii(key)); }

QMenu* DockingControl::AddPopup(const std::string& key, const QString& caption) {
  auto* popup = new QMenu(caption, &window_);
  popup->setObjectName(QString::fromStdString(key));
  popup->setProperty(kKeyProperty, QString::fromStdString(key));
  popups_[Platform::ToLowerAscii(key)] = popup;
  return popup;
}

QMenu* DockingControl::FindPopup(std::string_view key) const {
  const auto it = popups_.find(Platform::ToLowerAscii(key));
  return it == popups_.end() ? nullptr : it->second;
}

QMenu* DockingControl::Popup(std::string_view key) const {
  if (QMenu* popup = FindPopup(key)) return popup;
  Platform::Raise(Platform::InvalidArgument, kSource, "Invalid procedure call or argument: no popup \"" + std::string(key) + "\"");
}

// Raises through Popup when the key is unknown. QMenu::popup returns at once, without waiting for
// a choice.
void DockingControl::ShowPopup(std::string_view key, int xTwips, int yTwips) const {
  Popup(key)->popup(QPoint(xTwips / kTwipsPerPixel, yTwips / kTwipsPerPixel));
}

QToolBar* DockingControl::AddBar(const std::string& key, const QString& caption) {
  auto* bar = window_.addToolBar(caption);
  // saveState and restoreState identify bars and panes by object name, so changing this scheme
  // loses their saved places. The prefix keeps a bar apart from a pane with the same key: "Main"
  // gives "BarMain" for the bar and "Main" for the pane.
  bar->setObjectName(QString::fromStdString("Bar" + key));
  bar->setProperty(kKeyProperty, QString::fromStdString(key));
  bars_.push_back(bar);
  return bar;
}

QToolBar* DockingControl::Bar(std::string_view key) const {
  for (QToolBar* bar : bars_)
    if (Platform::EqualsIgnoreCase(Key(bar), key)) return bar;
  Platform::Raise(Platform::InvalidArgument, kSource, "Invalid procedure call or argument: no command bar \"" + std::string(key) + "\"");
}

QDockWidget* DockingControl::AddPane(const std::string& key, const QString& caption, Qt::DockWidgetArea area) {
  auto* pane = new QDockWidget(caption, &window_);
  pane->setObjectName(QString::fromStdString(key));
  pane->setProperty(kKeyProperty, QString::fromStdString(key));
  window_.addDockWidget(area, pane);
  panes_.push_back(pane);
  return pane;
}

QDockWidget* DockingControl::Pane(std::string_view key) const {
  for (QDockWidget* pane : panes_)
    if (Platform::EqualsIgnoreCase(Key(pane), key)) return pane;
  Platform::Raise(Platform::InvalidArgument, kSource, "Invalid procedure call or argument: no pane \"" + std::string(key) + "\"");
}

// Gives an empty string for a null item, and also for an object that never received the property.
std::string DockingControl::Key(const QObject* item) {
  return item ? item->property(kKeyProperty).toString().toStdString() : std::string();
}

QList<QMdiSubWindow*> DockingControl::DocumentWindows() const {
  return documents_->subWindowList(QMdiArea::CreationOrder);
}

void DockingControl::TileDocuments() { tiling_->Tile(); }

bool DockingControl::DocumentsTiled() const { return tiling_->Tiled(); }

int DockingControl::ActiveDocumentPosition() const {
  QMdiSubWindow* active = documents_->activeSubWindow();
  if (!active) return 0;
  // indexOf counts from 0 and gives -1 when nothing matches, so adding 1 yields positions from 1,
  // with 0 for not found.
  return static_cast<int>(DocumentWindows().indexOf(active)) + 1;
}

bool DockingControl::LoadLayout(const std::filesystem::path& file) {
  Platform::KnownFile::Loading loading = layoutFile_.StartLoading(file, [this] { return LayoutText(); });
  const Platform::XmlDocument doc = Platform::XmlDocument::LoadFile(file);
  if (!doc.HasRoot()) {
    loading.Failed(doc.Problem());
    return false;
  }
  const Platform::XmlNode root = doc.Root();
  // Stays false when the file has no state element or restoreState rejects it, for example because
  // of another kStateVersion. The command states are still applied in that case.
  bool restored = false;
  if (const Platform::XmlNode state = root.FirstChild("state"))
    restored = window_.restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state.Text())), kStateVersion);
  for (const Platform::XmlNode& command : root.ChildElements("command")) {
    QAction* action = FindCommand(command.Attribute("key").value_or(""));
    // Entries for commands that are not registered now are skipped, so a file may name commands
    // this session lacks.
    if (!action) continue;
    if (const auto checked = command.Attribute("checked"); checked && action->isCheckable()) {
      // Keeps setChecked from emitting toggled, so connected slots do not run during loading. Code
      // that depends on a checked state must read it afterwards.
      const QSignalBlocker quiet(action);
      action->setChecked(*checked == "1");
    }
  }
  loading.Done();
  return restored;
}

std::string DockingControl::LayoutText() const {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<layout version=\"1\">\n  <state>";
  text += window_.saveState(kStateVersion).toBase64().toStdString();
  text += "</state>\n";
  // The map iterates in folded key order, so the order in which commands were added does not
  // affect the text.
  for (const auto& [folded, action] : commands_) {
    if (!action->isCheckable()) continue;
    text += "  <command key=\"" + Platform::XmlEscapeAttribute(Key(action)) + "\" checked=\"" +
            (action->isChecked() ? "1" : "0") + "\"/>\n";
  }
  text += "</layout>\n";
  // The text goes through the XML parser and comes back as the document writes it, rather than as
  // it was assembled above.
  return Platform::XmlDocument::Parse(text).Text();
}

bool DockingControl::SaveLayout(const std::filesystem::path& file) const {
  return layoutFile_.WriteOrKeepBeside(file, LayoutText());
}

}  // namespace NBRClient
