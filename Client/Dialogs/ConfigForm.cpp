/*
 * Shows a tree of settings sections beside a stack of pages and writes the edited settings back on
 * Apply or OK. The kPages table drives the tree, the frames and the tags that tie a node to its
 * page. The constructor builds the window, then makes the page objects from their factories, then
 * loads them in Form_Load; only pages that loaded take part in Apply, which checks them all, saves
 * them all, writes the file and finally calls the host's hooks. ShowSection opens the window at a
 * given page.
 */
#include "ConfigForm.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "Error.h"
#include "PlainText.h"
#include "Prompt.h"
#include "SettingsStore.h"
#include "Twips.h"

namespace NBRClient {

namespace {

// Each tree node carries its page key under this role. Captions cannot serve instead, as several
// repeat, such as "Tornado" and "Filter".
constexpr int kPageKeyRole = Qt::UserRole;

// The window was laid out for a small dialog font; the desktop's is wider, so every place and
// size grows by a quarter to keep captions whole.
int GrownPx(int twips) { return twips * 5 / (4 * kTwipsPerPixel); }

// `index` is the position in the stack and in container_, frames_ and tags_. A row must stand
// after the row of its parent, because BuildConfigTree looks for parents among the nodes already
// made; a parent key not found there would leave the node directly under the root.
struct PageSpec {
  int index;
  const char* key;  // node key and container tag; null for the root
  const char* text;
  const char* parent;  // null for the root's children
  const char* title;
};

// Index 5 has no page and no node: the other indices stay as other windows pass them.
const PageSpec kPages[] = {
    {0, nullptr, "Nimbrel Configuration", nullptr, "Configuration Settings"},
    {1, "Application", "Application", "", "Application Settings"},
    {2, "Connection", "Connection", "", "Connection Settings"},
    {3, "GPS", "GPS", "", "GPS Settings"},
    {4, "PosTrack", "Position Tracking", "", "Position Tracking Settings"},
    {6, "ST", "Storm Tracking", "", "Storm Tracking Settings"},
    {7, "Warnings", "Warnings", "ST", "Warnings Settings"},
    {8, "Warnings_Tornado", "Tornado", "Warnings", "Tornado Warning Settings"},
    {9, "Warnings_Severe", "Severe", "Warnings", "Severe Thunderstorm Warning Settings"},
    {10, "Warnings_Flood", "Flash Flood", "Warnings", "Flash Flood Warning Settings"},
    {11, "Watches", "Watches", "ST", "Watches Settings"},
    {12, "Watches_Tornado", "Tornado", "Watches", "Tornado Watch Settings"},
    {13, "Watches_Severe", "Severe", "Watches", "Severe Thunderstorm Watch Settings"},
    {14, "Watches_Flood", "Flash Flood", "Watches", "Flash Flood Watch Settings"},
    {15, "SA", "Storm Attributes", "ST", "Storm Attributes Settings"},
    {16, "SA_Filter", "Filter", "SA", "Filter Settings"},
    {17, "SA_Centroid", "Centroid", "SA", "Storm Cell Centroid/Track Settings"},
    {18, "SA_TVS", "TVS", "SA", "TVS Settings"},
    {19, "SA_Meso", "Meso", "SA", "Mesocyclone Settings"},
    {20, "SA_Hail", "Hail", "SA", "Hail Settings"},
    {21, "MD", "Mesoscale Discussions", "ST", "Mesoscale Discussion Settings"},
    {22, "MD_Tornado", "Tornado Watch", "MD", "Tornado Watch Discussion Settings"},
    {23, "MD_SevereWatch", "Severe Watch", "MD", "Severe Thunderstorm Watch Discussion Settings"},
    {24, "MD_SeverePotential", "Severe Potential", "MD", "Severe Thunderstorm Potential Discussion Settings"},
    {25, "MD_HeavyRain", "Heavy Rain", "MD", "Heavy Rain Discussion Settings"},
    {26, "MD_HeavySnow", "Heavy Snow", "MD", "Heavy Snow Discussion Settings"},
    {27, "MD_FreezingRain", "Freezing Rain", "MD", "Freezing Rain Discussion Settings"},
    {28, "MD_MixedPrecip", "Mixed Precip", "MD", "Mixed Precipitation Discussion Settings"},
    {29, "MD_Other", "Other", "MD", "Other Discussion Settings"},
    {30, "SPC", "Convective Outlooks", "ST", "Convective Outlooks Settings"},
    {31, "SPC_General", "General", "SPC", "General Thunderstorm Outlook Settings"},
    {32, "SPC_Slight", "Slight", "SPC", "Slight Risk Outlook Settings"},
    {33, "SPC_Moderate", "Moderate", "SPC", "Moderate Risk Outlook Settings"},
    {34, "SPC_High", "High", "SPC", "High Risk Outlook Settings"},
    {35, "OBS", "Surface Observations", "ST", "Surface Observation (METAR) Settings"},
    {36, "OBS_Filter", "Filter", "OBS", "Filter Settings"},
    {37, "OBS_Symbol", "Symbol Settings", "OBS", "Symbol Settings"},
    {38, "OBS_Temp", "Temp Colors", "OBS", "Temperature Color Level Settings"},
    {39, "OBS_Dew", "Dew Colors", "OBS", "Dewpoint Color Level Settings"},
    {40, "OBS_Wind", "Wind Colors", "OBS", "Wind Speed Color Level Settings"},
    {41, "SAP", "Storm Alert Perimeter", "", "Perimeter Settings"},
};

QLabel* AddLabel(QLayout* layout, const QString& text) {
  auto* label = PlainLabel(text);
  label->setWordWrap(true);
  layout->addWidget(label);
  return label;
}

}  // namespace

ConfigForm::ConfigForm(Host host, QWidget* parent) : QDialog(parent), host_(std::move(host)) {
  if (!host_.Config || !host_.Prompt)
    Platform::Raise(Platform::ObjectNotSet, "ConfigForm", "The dialog needs the configuration and a prompt");
  // The factories receive this form, so its frames have to exist before they run. Loading comes
  // last, once loaded_ has one false entry for each page.
  BuildWindow();
  for (ConfigPageFactory make : ConfigPageFactories()) pages_.push_back(make(*this));
  loaded_.assign(pages_.size(), false);
  Form_Load();
}

ConfigForm::~ConfigForm() = default;

Platform::SettingsStore& ConfigForm::Settings() const { return Platform::DefaultSettingsStore(); }

void ConfigForm::BuildWindow() {
  setObjectName("ConfigForm");
  setWindowTitle("Configuration");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // At 15 twips a pixel this comes to 681 by 475: 8175 * 5 / 60 and 5700 * 5 / 60, rounded down.
  setFixedSize(GrownPx(8175), GrownPx(5700));

  tree_ = new QTreeWidget(this);
  tree_->setObjectName("ConfigTree");
  tree_->setHeaderHidden(true);
  tree_->setGeometry(GrownPx(120), GrownPx(120), GrownPx(2295), GrownPx(4935));
  connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { ConfigTree_NodeClick(node); });
  // Changes of the current node made by code are ignored unless the tree has the focus. A mouse
  // click may arrive through both signals, which does no harm, since the second call sets the same
  // state again.
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
    // Moving through the tree with the keyboard shows the pages as clicking does.
    if (node && tree_->hasFocus()) ConfigTree_NodeClick(node);
  });

  containers_ = new QStackedWidget(this);
  containers_->setGeometry(GrownPx(2520), GrownPx(120), GrownPx(5535), GrownPx(5055));
  container_.assign(kPageCount, nullptr);
  frames_.assign(kPageCount, nullptr);
  tags_.assign(kPageCount, std::nullopt);
  // Every index gets a container, 5 included, so that a page's index and its position in the stack
  // stay equal. Index 5 keeps an empty container, a null frame and no tag.
  for (int i = 0; i < kPageCount; ++i) {
    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("Container(%1)").arg(i));
    containers_->addWidget(container);
    container_[static_cast<std::size_t>(i)] = container;
  }
  for (const PageSpec& page : kPages) {
    QWidget* container = container_[static_cast<std::size_t>(page.index)];
    // The root's null key becomes an empty tag, matching the empty key its node carries. Index 5
    // keeps nullopt instead, so an empty key cannot select it.
    tags_[static_cast<std::size_t>(page.index)] = page.key ? page.key : "";
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QGroupBox(page.title);
    frame->setObjectName(QStringLiteral("Frame(%1)").arg(page.index));
    layout->addWidget(frame);
    frames_[static_cast<std::size_t>(page.index)] = frame;
  }

  auto button = [this](const char* name, const char* caption, int left) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setGeometry(GrownPx(left), GrownPx(5190), GrownPx(1215), GrownPx(375));
    // In a dialog Qt lets a focused auto-default button take over the Enter key; switching that
    // off leaves Enter to OK.
    b->setAutoDefault(false);
    return b;
  };
  ok_ = button("OKButton", "&OK", 4200);
  ok_->setDefault(true);
  cancel_ = button("CancelButton", "&Cancel", 5520);
  apply_ = button("ApplyButton", "&Apply", 6840);
  connect(ok_, &QPushButton::clicked, this, [this] { OKButton_Click(); });
  // Nothing is undone: what Apply wrote stays written.
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });

  // Fills frames 0 and 4, so it must follow the loop that creates them.
  BuildFramePages();
}

// The pages that carry no settings of their own.
void ConfigForm::BuildFramePages() {
  auto* overview = new QVBoxLayout(Frame(0));
  AddLabel(overview, "Configuration Settings encapsulates program preferences for the following areas:");
  for (const char* area :
       {"- Client Application", "- Connection", "- GPS", "- Storm Tracking", "- Storm Alert Perimeter"})
    AddLabel(overview, area);
  overview->addStretch();

  auto* posTrack = new QVBoxLayout(Frame(4));
  AddLabel(posTrack, "Too much to fit in this window. Click the button below:");
  auto* show = new QPushButton("Position Tracking Settings");
  show->setObjectName("ShowPosTrackConfigButton");
  posTrack->addWidget(show, 0, Qt::AlignLeft);
  posTrack->addStretch();
  connect(show, &QPushButton::clicked, this, [this] {
    // An exception must not leave a slot and pass through Qt's event loop, so it is reported here.
    try {
      if (host_.ShowPosTrackConfig) host_.ShowPosTrackConfig(this);
    } catch (...) {
      ReportFailure("Config:ShowPosTrackConfigButton_Click");
    }
  });
}

void ConfigForm::BuildConfigTree() {
  tree_->clear();
  // clear() has deleted the nodes, so the old pointers must go too. Nodes are added in table
  // order, and Node() counts them from 1, which makes the root number 1.
  nodes_.clear();
  QTreeWidgetItem* root = nullptr;
  for (const PageSpec& page : kPages) {
    QTreeWidgetItem* node = nullptr;
    if (!page.key) {
      node = new QTreeWidgetItem(tree_, QStringList{page.text});
      node->setData(0, kPageKeyRole, QString());
      root = node;
    } else {
      QTreeWidgetItem* parent = root;
      // The root's direct children have an empty parent string, not a null one, because its first
      // character is read here. An empty string keeps the root as parent. "Warnings_Tornado" names
      // "Warnings", finds the node made a few rows earlier and goes under it.
      for (QTreeWidgetItem* candidate : nodes_)
        if (*page.parent && NodeKey(candidate) == page.parent) parent = candidate;
      node = new QTreeWidgetItem(parent, QStringList{page.text});
      node->setData(0, kPageKeyRole, QString(page.key));
    }
    nodes_.push_back(node);
  }
  if (root) root->setExpanded(true);
  containers_->setCurrentIndex(0);
}

// Loads the pages in factory order, and the stage of a page decides how far a failure reaches. A
// Form failure ends the loading and leaves all later pages unloaded; a GPS failure costs that page
// alone; a StormTracking failure also skips the remaining pages of that stage.
void ConfigForm::Form_Load() {
  WriteLine("Loading Configuration...");
  try {
    BuildConfigTree();
  } catch (...) {
    ReportFailure("Configuration:FormLoad");
    return;
  }
  bool skipStormTracking = false;
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    const ConfigPage::Stage stage = pages_[i]->LoadStage();
    if (skipStormTracking && stage == ConfigPage::Stage::StormTracking) continue;
    try {
      pages_[i]->Load();
      // Set only after Load returns, so a page that failed halfway still counts as not loaded and
      // Apply passes it over.
      loaded_[i] = true;
    } catch (...) {
      // A page that did not load is never saved: its controls hold no settings.
      switch (stage) {
        case ConfigPage::Stage::Form:
          ReportFailure("Configuration:FormLoad");
          return;
        case ConfigPage::Stage::GPS:
          ReportFailure("Config:LoadGPS");
          break;
        case ConfigPage::Stage::StormTracking:
          ReportFailure("Config:LoadStormTracking");
          // The user sees one message for the whole stage instead of one for each of its pages.
          skipStormTracking = true;
          break;
      }
    }
  }
  WriteLine("Ready.");
}

// Gives null outside the table and also for index 5, which has no frame, so a caller must test the
// result before using it.
QGroupBox* ConfigForm::Frame(int index) const {
  if (index < 0 || index >= kPageCount) return nullptr;
  return frames_[static_cast<std::size_t>(index)];
}

QWidget* ConfigForm::Container(int index) const {
  if (index < 0 || index >= kPageCount) return nullptr;
  return container_[static_cast<std::size_t>(index)];
}

int ConfigForm::CurrentPage() const { return containers_->currentIndex(); }

std::string ConfigForm::NodeKey(const QTreeWidgetItem* node) {
  // A null node gives the same empty key as the root, so ConfigTree_NodeClick(nullptr) shows the
  // root page.
  return node ? node->data(0, kPageKeyRole).toString().toStdString() : std::string();
}

QTreeWidgetItem* ConfigForm::Node(int number) const {
  if (number < 1 || number > static_cast<int>(nodes_.size())) return nullptr;
  return nodes_[static_cast<std::size_t>(number - 1)];
}

// Goes through all the containers, enabling the one whose tag equals the node's key and disabling
// the others. Keys are unique in kPages, so one page at most matches.
void ConfigForm::ConfigTree_NodeClick(QTreeWidgetItem* node) {
  const std::string key = NodeKey(node);
  for (int i = 0; i < kPageCount; ++i) {
    const auto& tag = tags_[static_cast<std::size_t>(i)];
    const bool match = tag && *tag == key;
    container_[static_cast<std::size_t>(i)]->setEnabled(match);
    if (match) containers_->setCurrentIndex(i);
  }
}

// Takes a page index, not a node number. The two part after the gap at 5: page 6 is the sixth node
// of the table, because the root is node 1 and index 5 has none.
void ConfigForm::ShowSection(std::int16_t index) {
  if (index < 0 || index >= kPageCount || index == 5)
    Platform::Raise(Platform::SubscriptOutOfRange, "ConfigForm:ShowSection",
                    "No settings page " + std::to_string(index));
  QTreeWidgetItem* node = Node(NodeNumber(index));
  if (!node) Platform::Raise(Platform::SubscriptOutOfRange, "ConfigForm:ShowSection", "The page tree is not built");
  {
    // Selecting the node would otherwise emit currentItemChanged; the page is chosen directly
    // below, whether or not the tree has the focus.
    const QSignalBlocker quiet(tree_);
    tree_->setCurrentItem(node);
  }
  tree_->scrollToItem(node);
  node->setExpanded(true);
  containers_->setCurrentIndex(index);
  // An earlier ConfigTree_NodeClick for another page may have disabled this container.
  container_[static_cast<std::size_t>(index)]->setEnabled(true);
  prompt().ShowModal(*this);
}

// Any failure, in preparing the filter or in the prompt, comes back as no file and is not
// reported.
std::optional<QString> ConfigForm::PickFile(const QString& filter) {
  try {
    return prompt().OpenFileName(this, FileDialogFilter(filter));
  } catch (...) {
    return std::nullopt;
  }
}

void ConfigForm::ReportFailure(const std::string& source) {
  // Reads the exception being handled, so this must be called from inside a catch block.
  const Platform::Error error = Platform::AsError(std::current_exception(), source);
  ReportError(source, error);
  // The error is reported before the message is shown, so a prompt that fails loses only the
  // message. Swallowing that failure keeps a second exception from leaving the caller's catch
  // block.
  try {
    prompt().ShowError(this, windowTitle(), QString::fromStdString(error.Description()));
  } catch (...) {
  }
}

// Returns true only when the settings reached the file. A failed check stops before any page
// saves. A later failure, in a page's Save or in writing the file, leaves what the pages have
// already put into the settings in place.
bool ConfigForm::Apply() {
  try {
    WriteLine("Saving Configuration...");
    // Every page is checked before any writes, so a bad field leaves the settings whole.
    for (std::size_t i = 0; i < pages_.size(); ++i)
      if (loaded_[i]) pages_[i]->Check();
    for (std::size_t i = 0; i < pages_.size(); ++i)
      if (loaded_[i]) pages_[i]->Save();
    NBRConfig::ConfigurationManager& config = Config();
    // Only a saved file may restart the engine: the new engine reads it.
    if (!SaveToldIn(prompt(), this, windowTitle(), [&] {
          return config.Save((std::filesystem::path(config.AppConfig->AppPath) / "app.config").string());
        })) {
      WriteLine("The settings were not saved.");
      return false;
    }
    // The hooks are optional and run only after the file is written. One that throws ends in the
    // catch below, so Apply then returns false although the file is already saved.
    if (host_.SettingsSaved) host_.SettingsSaved();
    if (mConnectionChanged && host_.RestartEngine) host_.RestartEngine();
    WriteLine("Refreshing active map...");
    if (host_.RefreshStormTracking) host_.RefreshStormTracking();
    WriteLine("Ready.");
    return true;
  } catch (...) {
    ReportFailure("Config:Apply");
    return false;
  }
}

void ConfigForm::OKButton_Click() {
  // After a failure the dialog stays open with the user's entries, so they can be corrected and
  // applied again.
  if (Apply()) accept();
}

}  // namespace NBRClient
