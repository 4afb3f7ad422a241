/*
 * Lets the map fan-out work on the main window's document area through map windows alone, asking
 * the form on each call and keeping no window list of its own.
 */
#include "MainFormMapHost.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "DocumentWindow.h"
#include "MainForm.h"

namespace NBRClient {

MainFormMapHost::MainFormMapHost(MainForm& form) : form_(form) {}

// Counts every subwindow, whatever widget it holds.
int MainFormMapHost::Count() const { return static_cast<int>(form_.dsMain.Documents()->subWindowList().size()); }

std::vector<MapWindow*> MainFormMapHost::MapWindows() const {
  std::vector<MapWindow*> out;
  for (MapDocument* document : form_.MapDocuments()) out.push_back(document);
  return out;
}

MapWindow* MainFormMapHost::ActiveMapWindow() const {
  QMdiSubWindow* active = form_.dsMain.Documents()->activeSubWindow();
  // Null also when the active subwindow holds something other than a MapDocument.
  return active ? qobject_cast<MapDocument*>(active->widget()) : nullptr;
}

void MainFormMapHost::SetCaption(MapWindow& window, const std::string& caption) {
  const auto* document = dynamic_cast<const MapDocument*>(&window);
  // The title belongs to the enclosing subwindow, so that is found by its widget; without a match
  // nothing changes.
  for (QMdiSubWindow* sub : form_.dsMain.Documents()->subWindowList())
    if (document && sub->widget() == document) sub->setWindowTitle(QString::fromStdString(caption));
}

MapWindow& MainFormMapHost::AddMapWindow(const std::string& tag, const std::string& caption) {
  MapDocument* document = factory_ ? factory_() : MakeDocumentForm(form_);
  // Tagged before AddDocument shows it, so activation handlers already find the tag.
  document->SetTag(tag);
  form_.AddDocument(document, QString::fromStdString(caption));
  return *document;
}

}  // namespace NBRClient
