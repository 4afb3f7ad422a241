#pragma once
// The main window's document area as the map fan-out sees it: each document window that
// hosts a map window, in the area's order, and new map windows added as documents.
#include <functional>
#include <string>
#include <vector>

#include "MainServices/MapWindowHost.h"
#include "MapDocument.h"

namespace NBRClient {

class MainForm;

class MainFormMapHost final : public MapWindowHost {
 public:
  // Makes the window for a newly opened map; a DocumentForm unless one is given.
  using Factory = std::function<MapDocument*()>;

  explicit MainFormMapHost(MainForm& form);

  void SetFactory(Factory factory) { factory_ = std::move(factory); }

  int Count() const override;
  std::vector<MapWindow*> MapWindows() const override;
  MapWindow* ActiveMapWindow() const override;
  void SetCaption(MapWindow& window, const std::string& caption) override;
  MapWindow& AddMapWindow(const std::string& tag, const std::string& caption) override;

 private:
  MainForm& form_;
  Factory factory_;
};

}  // namespace NBRClient
