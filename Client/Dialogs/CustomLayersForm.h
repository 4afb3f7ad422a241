#pragma once
// The modal "Custom Layers" dialog: the custom layers of the map manager with a tick for each
// one's visibility, Add, Modify and Remove through the layer dialog. Ticks and edits change
// the shared layers at once; Apply saves the custom-layers file, has the layer pane list the
// layers anew and the open maps take them, and takes removed or retitled layers out of the
// open maps.
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <QDialog>

#include "CheckedList.h"
#include "CustomLayersConfigForm.h"

class QPushButton;
class QTreeWidget;

namespace NBRConfig {
class ConfigurationManager;
}
namespace NBRMap {
class MapManager;
}

namespace NBRClient {

class Prompt;

class CustomLayersForm : public QDialog {
  Q_OBJECT

 public:
  // What the dialog uses of the rest of the client. MapManager, Config and Prompt are
  // required; an empty callback is skipped.
  struct Host {
    std::shared_ptr<NBRMap::MapManager> MapManager;
    std::shared_ptr<NBRConfig::ConfigurationManager> Config;
    NBRClient::Prompt* Prompt = nullptr;
    std::function<void()> PopulateLayers;
    std::function<void()> RefreshCustomLayers;
    std::function<void(const std::string& title)> DeleteCustomLayer;
  };

  explicit CustomLayersForm(Host host, QWidget* parent = nullptr);
  ~CustomLayersForm() override;

  // Rebuilds the list from the layers; row i is layer i.
  void RefreshList();
  // Saves, lists and redraws; false when the save failed. After a file that did not load whole
  // the save writes it without the layers that did not load, so it waits for the user's Yes.
  bool Apply();

  void AddButton_Click();
  void ModifyButton_Click();
  void RemoveButton_Click();

  // ---- State tests read ----
  QTreeWidget* LayerList() const { return rows_->List(); }
  QPushButton* AddButton() const { return rows_->AddButton(); }
  QPushButton* ModifyButton() const { return rows_->ModifyButton(); }
  QPushButton* RemoveButton() const { return rows_->RemoveButton(); }
  QPushButton* OKButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* ApplyButton() const { return apply_; }

 private:
  void Build();
  // Shows the layer dialog on the layer at the position; true when it was accepted.
  bool Edit(int position);
  void LayerList_ItemCheck(int position, bool ticked);
  // The open maps draw layers by title: a title no layer carries any more must go.
  void Forget(const std::string& title);

  Host host_;
  std::set<std::string> gone_;
  CheckedList* rows_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* apply_ = nullptr;
};

}  // namespace NBRClient
