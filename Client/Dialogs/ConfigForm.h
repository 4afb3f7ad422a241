#pragma once
// The modal "Configuration" dialog: a tree of pages at the left, one page in front, OK,
// Cancel and Apply. It is built afresh for every opening and fills its pages from the
// configuration and the per-user settings. Apply checks every page, then writes them all,
// saves app.config, tells the download engine to restart when a connection setting was
// edited, and has the client take the new storm-tracking settings.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "ConfigPage.h"

class QGroupBox;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace NBRConfig {
class ConfigurationManager;
}
namespace Platform {
class SettingsStore;
}

namespace NBRClient {

class Prompt;

class ConfigForm : public QDialog {
  Q_OBJECT

 public:
  // What the dialog uses of the rest of the client. Config and Prompt are required; an
  // empty callback is skipped.
  struct Host {
    std::shared_ptr<NBRConfig::ConfigurationManager> Config;
    NBRClient::Prompt* Prompt = nullptr;
    // Restarts the download engine, which reads the saved settings again.
    std::function<void()> RestartEngine;
    // Has the open maps and the storm products take the storm-tracking settings.
    std::function<void()> RefreshStormTracking;
    // The user's Apply saved the settings file: it holds a change of theirs.
    std::function<void()> SettingsSaved;
    // The position-tracking profile and the perimeter list, modal over the dialog.
    std::function<void(QWidget*)> ShowPosTrackConfig;
    std::function<void(QWidget*)> ShowPerimeterSettings;
    // Runs the GPS auto-detection modally over the dialog; the port found, 0 for none.
    std::function<std::int16_t(QWidget*)> DetectGPSPort;
    // The device a serial port number opens.
    std::function<std::string(std::int16_t)> DeviceForPort;
  };

  static constexpr int kPageCount = 42;

  // Builds the dialog and loads every page.
  explicit ConfigForm(Host host, QWidget* parent = nullptr);
  ~ConfigForm() override;

  // Brings the page to the front with its tree node selected and shows the dialog modally.
  void ShowSection(std::int16_t index);
  // Checks and saves every page; true when every step succeeded.
  bool Apply();

  // ---- For the pages ----
  // The frame of a page (captioned with the page title), into which the page puts its
  // controls; null for index 5, which has no page.
  QGroupBox* Frame(int index) const;
  NBRConfig::ConfigurationManager& Config() const { return *host_.Config; }
  const Host& host() const { return host_; }
  NBRClient::Prompt& prompt() const { return *host_.Prompt; }
  Platform::SettingsStore& Settings() const;
  // The open-file dialog with a filter of description and pattern pairs joined by "|";
  // nothing when cancelled or when it fails.
  std::optional<QString> PickFile(const QString& filter);
  // Set by every edit of a connection field; Apply then restarts the engine.
  bool ConnectionChanged() const { return mConnectionChanged; }
  void SetConnectionChanged(bool changed) { mConnectionChanged = changed; }
  // Reports a trapped error on the console and in a message box.
  void ReportFailure(const std::string& source);

  // ---- State tests and callers read ----
  QTreeWidget* ConfigTree() const { return tree_; }
  QWidget* Container(int index) const;
  // The page in front.
  int CurrentPage() const;
  // The key of a node ("" for the root); node numbers count from 1 in the order added.
  static std::string NodeKey(const QTreeWidgetItem* node);
  QTreeWidgetItem* Node(int number) const;
  // The node number of a page.
  static int NodeNumber(int index) { return index < 5 ? index + 1 : index; }
  // Whether the page group at this position of the load order loaded.
  bool PageLoaded(std::size_t position) const { return position < loaded_.size() && loaded_[position]; }
  QPushButton* OKButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* ApplyButton() const { return apply_; }

 private:
  void Form_Load();
  void BuildWindow();
  void BuildConfigTree();
  void BuildFramePages();
  void ConfigTree_NodeClick(QTreeWidgetItem* node);
  void OKButton_Click();

  Host host_;
  bool mConnectionChanged = false;
  QTreeWidget* tree_ = nullptr;
  QStackedWidget* containers_ = nullptr;
  std::vector<QWidget*> container_;
  std::vector<QGroupBox*> frames_;
  std::vector<std::optional<std::string>> tags_;
  std::vector<QTreeWidgetItem*> nodes_;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* apply_ = nullptr;
  std::vector<std::unique_ptr<ConfigPage>> pages_;
  std::vector<bool> loaded_;
};

}  // namespace NBRClient
