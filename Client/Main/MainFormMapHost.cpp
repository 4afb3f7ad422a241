#include "MainFormMapHost.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include "MainForm.h"

namespace NBRClient {

class MainFormMapHost::Window final : public MapWindow {
 public:
  explicit Window(MapDocument* document) : document_(document) {}
  MapDocument* Document() const { return document_.data(); }

  std::string Tag() const override { return Get().Tag; }
  bool bActive() const override { return Get().bActive; }
  void LoadMap(const std::shared_ptr<NBRMap::Map>& map) override { Get().LoadMap(*map); }
  void UpdateMap(const std::shared_ptr<NBRMap::Map>& map) override { Get().UpdateMap(*map); }
  void RefreshStormTracking() override { Get().RefreshStormTracking(); }
  void RefreshPerimeter() override { Get().RefreshPerimeter(); }
  void RefreshCustomLayers() override { Get().RefreshCustomLayers(); }
  void DeleteLayer(const std::string& name) override { Get().DeleteLayer(name); }
  void ResetLastMapPosition() override { Get().ResetLastMapPosition(); }
  void Form_KeyDown(std::int16_t KeyCode, std::int16_t Shift) override { Get().Form_KeyDown(KeyCode, Shift); }
  void ActivateForm() override { Get().ActivateForm(); }
  // The layer families of a map window come with the map window itself.
  void MapLayers_ItemCheck(const std::string&) override {}

 private:
  // A window closed meanwhile is an error for the caller, never a dangling pointer.
  MapDocument& Get() const {
    if (!document_) throw std::runtime_error("The map window has been closed");
    return *document_;
  }
  QPointer<MapDocument> document_;
};

MainFormMapHost::MainFormMapHost(MainForm& form) : form_(form) {}
MainFormMapHost::~MainFormMapHost() = default;

MapWindow* MainFormMapHost::Wrap(MapDocument* document) const {
  for (const auto& window : windows_)
    if (window->Document() == document) return window.get();
  // Forget wrappers of closed windows before adding one.
  std::erase_if(windows_, [](const auto& window) { return window->Document() == nullptr; });
  windows_.push_back(std::make_unique<Window>(document));
  return windows_.back().get();
}

int MainFormMapHost::Count() const { return static_cast<int>(form_.dsMain.Documents()->subWindowList().size()); }

std::vector<MapWindow*> MainFormMapHost::MapWindows() const {
  std::vector<MapWindow*> out;
  for (MapDocument* document : form_.MapDocuments()) out.push_back(Wrap(document));
  return out;
}

MapWindow* MainFormMapHost::ActiveMapWindow() const {
  QMdiSubWindow* active = form_.dsMain.Documents()->activeSubWindow();
  if (!active) return nullptr;
  auto* document = qobject_cast<MapDocument*>(active->widget());
  return document ? Wrap(document) : nullptr;
}

void MainFormMapHost::SetCaption(MapWindow& window, const std::string& caption) {
  const MapDocument* document = static_cast<Window&>(window).Document();
  for (QMdiSubWindow* sub : form_.dsMain.Documents()->subWindowList())
    if (sub->widget() == document) sub->setWindowTitle(QString::fromStdString(caption));
}

MapWindow& MainFormMapHost::AddMapWindow(const std::string& tag, const std::string& caption) {
  MapDocument* document = factory_ ? factory_() : new MapDocument;
  document->Tag = tag;
  form_.AddDocument(document, QString::fromStdString(caption));
  return *Wrap(document);
}

}  // namespace NBRClient
