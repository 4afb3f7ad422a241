/*
 * Shows the chosen map or folder in a grid of text boxes and turns what is typed or spun back into
 * data. A selection arrives through the map manager's SelectMap event or through SelectFolder;
 * both first write back a pending typed value and then replace the remembered map ID or folder
 * key, of which at most one is set. WriteBack uses that key to choose its path: map rows are
 * checked, copied into the Map and announced through the map manager, while folder rows become a
 * tag for the host. While loading_ is raised, focus losses, spinner signals and settings events
 * are ignored, so code that fills the boxes must raise it first.
 */
#include "PropertiesWindow.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <optional>

#include "CatalogTree.h"
#include "Convert.h"
#include "Error.h"
#include "Global.h"
#include "MapManager.h"
#include "PlainText.h"
#include "Twips.h"

namespace NBRCatalogEditor {

namespace {

using NBRClient::kTwipsPerPixel;

// The caption labels the row and, with the description, fills the two labels under the grid; the
// description is also the caption's tooltip.
struct RowSpec {
  const char* caption;
  const char* description;
};
// Indexed by PropertiesWindow::Row, so the entries must stand in the order of that enum.
// FillFromMap's list of texts follows the same order, and a new row needs an entry in both.
constexpr RowSpec kRows[PropertiesWindow::RowCount] = {
    {"Title", "Display title for the map"},
    {"URL", "URL where map should be downloaded"},
    {"Last Updated", "Date/Time of last download"},
    {"ID", "Unique ID (internal)"},
    {"Username", "User name for URLs which require authentication"},
    {"Password", "Password for URLs which require authentication"},
    {"Checked", "If map is selected for download"},
    {"Download Interval", "Interval in minutes between downloads"},
    {"Animation Frames", "Number of frames to store for animation"},
    {"Headers", "HTTP response headers and cookies"},
    {"Left", "Left-most position of map, in longitude degrees"},
    {"Top", "Top-most position of map, in latitude degrees"},
    {"Right", "Right-most position of map, in longitude degrees"},
    {"Bottom", "Bottom-most position of map, in latitude degrees"},
    {"Legend (URL)", "URL to Legend Image to be displayed with map"},
    {"Smoothing (%)", "Amount of smoothing to apply to the images (0-100)"},
    {"Transparency (%)", "Level of transparency for the image (100 = opaque)"},
    {"Filter Colors",
     "Color ranges to filter out of the image, in hexadecimal format (eg, \"FFFFFF:BBBBBB\" filters out light grays)"},
};

const QColor kGrey(0xC0, 0xC0, 0xC0);
// Text colour of a value that did not convert. It stays until a later check accepts the row or
// SetRowLook repaints it.
const QColor kInvalid(0xC0, 0x00, 0x00);

// A bound of the georeference by row (Left, Top, Right, Bottom).
double& Bound(NBRMap::Georeference& g, int row) {
  // Top pairs with YMax and Bottom with YMin, since latitude grows upwards. Bottom is reached
  // through the default, so callers must pass only rows from Left to Bottom.
  switch (row) {
    case PropertiesWindow::Left: return g.XMin;
    case PropertiesWindow::Top: return g.YMax;
    case PropertiesWindow::Right: return g.XMax;
    default: return g.YMin;
  }
}

// Runs a conversion just to learn whether it throws. The converted value is lost unless the
// callable stores it, as the one in WriteFolder does; exceptions other than Platform::Error pass
// through.
template <typename Convert>
bool Converts(const QLineEdit* box, Convert convert) {
  try {
    convert(box->text().toStdString());
    return true;
  } catch (const Platform::Error&) {
    return false;
  }
}

}  // namespace

// Builds the grid row by row and connects to the map manager last, because the handlers use the
// boxes and spinners made before. The map manager must already exist in Global.
PropertiesWindow::PropertiesWindow(Global& global, Host host, QWidget* parent)
    : QWidget(parent),
      global_(global),
      host_(std::move(host)),
      container_(new QScrollArea(this)),
      propertyName_(NBRClient::PlainLabel("Property", this)),
      propertyDesc_(NBRClient::PlainLabel("Description", this)) {
  setObjectName("PropertiesWindow");
  setWindowTitle("Map Properties");
  setMinimumWidth(3645 / kTwipsPerPixel + 40);

  auto* subcontainer = new QWidget;
  subcontainer->setObjectName("Subcontainer");
  auto* grid = new QGridLayout(subcontainer);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(0);
  QFont bold = font();
  bold.setBold(true);
  for (int row = 0; row < RowCount; ++row) {
    auto* name = new QLineEdit(QString::fromUtf8(kRows[row].caption), subcontainer);
    name->setObjectName(QString("NameLabel%1").arg(row));
    name->setReadOnly(true);
    name->setFont(bold);
    name->setCursorPosition(0);
    name->setToolTip(QString::fromUtf8(kRows[row].description));
    // Captions are watched as well as values, so that putting the focus on a caption also shows
    // the row's description.
    name->installEventFilter(this);
    auto* value = new QLineEdit(subcontainer);
    value->setObjectName(QString("PropertyValue%1").arg(row));
    value->installEventFilter(this);
    names_[row] = name;
    values_[row] = value;
    grid->addWidget(name, row, 0);
    grid->addWidget(value, row, 1);
    // textEdited is emitted for the user's typing but not for setText, so filling the boxes from a
    // map or folder never counts as an edit.
    connect(value, &QLineEdit::textEdited, this, [this] { edited_ = true; });
    if (row >= Smoothing)
      connect(value, &QLineEdit::textEdited, this, [this, row] { FolderValue_Edited(row); });
  }
  // These two rows are for display: WriteMap does not read them back.
  values_[LastUpdated]->setReadOnly(true);
  values_[ID]->setReadOnly(true);
  values_[Password]->setEchoMode(QLineEdit::Password);
  for (int row = Left; row <= Bottom; ++row) {
    auto* spinner = new QScrollBar(Qt::Vertical, subcontainer);
    spinner->setObjectName(QString("Spinner%1").arg(row));
    // Spinner_Change divides by 10, so the range is -50.0 to 50.0 degrees, an arrow click moves
    // 0.5 degree and a page step 1 degree.
    spinner->setRange(-500, 500);
    spinner->setSingleStep(5);
    spinner->setPageStep(10);
    spinner->setFixedSize(255 / kTwipsPerPixel, 240 / kTwipsPerPixel + 8);
    grid->addWidget(spinner, row, 2);
    connect(spinner, &QScrollBar::valueChanged, this, [this, row] { Spinner_Change(row); });
    // The array starts at the Left row: Left is index 0 and Bottom index 3, the same order as
    // base_.
    spinners_[row - Left] = spinner;
  }
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);

  container_->setObjectName("Container");
  container_->setWidget(subcontainer);
  container_->setWidgetResizable(true);
  container_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  container_->setBackgroundRole(QPalette::Base);
  propertyName_->setObjectName("PropertyName");
  propertyName_->setFont(bold);
  propertyDesc_->setObjectName("PropertyDesc");
  propertyDesc_->setWordWrap(true);
  propertyDesc_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  propertyDesc_->setMinimumHeight(495 / kTwipsPerPixel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(container_, 1);
  layout->addWidget(propertyName_);
  layout->addWidget(propertyDesc_);

  auto& events = global_.g_MapManager->Events;
  selectMap_ = Platform::ScopedConnection(events.SelectMap, events.SelectMap.Connect([this](const auto& map) { MM_SelectMap(map); }));
  updateSettings_ =
      Platform::ScopedConnection(events.UpdateSettings, events.UpdateSettings.Connect([this](const auto& map) { MM_UpdateSettings(map); }));
  ShowRow(Title);
}

PropertiesWindow::~PropertiesWindow() = default;

QString PropertiesWindow::PropertyName() const { return propertyName_->text(); }
QString PropertiesWindow::PropertyDesc() const { return propertyDesc_->text(); }

// Enabled and grey are separate because the last three rows of a map are both: greyed as folder
// settings, yet open to typing so that FolderValue_Edited can explain why the value is refused.
// Setting the colour also removes the mark of an invalid value.
void PropertiesWindow::SetRowLook(int row, bool enabled, bool grey) {
  for (QLineEdit* box : {names_[row], values_[row]}) {
    box->setEnabled(enabled);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, grey ? kGrey : QColor(Qt::black));
    box->setPalette(palette);
  }
}

void PropertiesWindow::Disable() {
  container_->setEnabled(false);
  for (int row = 0; row < RowCount; ++row) SetRowLook(row, false, true);
}

// The spinners' own enabled state is not restored here. SelectFolder switches them off one by one,
// and MM_SelectMap switches them on again.
void PropertiesWindow::Enable() {
  container_->setEnabled(true);
  for (int row = 0; row < RowCount; ++row) SetRowLook(row, true, false);
}

// A typed value still pending is dropped, because WriteBack finds no key afterwards. A caller that
// wants to keep it calls TakeEditedRow first, as SelectFolder does.
void PropertiesWindow::ClearProperties() {
  // A replaced tree may give the key shown to another node: nothing is written back until
  // a map or folder is shown again.
  shownMap_.clear();
  shownFolder_.clear();
  loading_ = true;
  for (QLineEdit* value : values_) value->clear();
  loading_ = false;
}

// The result's order is filter, transparency, smoothing, which SelectFolder relies on when it
// unpacks it. A tag that cannot be parsed gives three empty strings, even if some of it was read.
std::array<std::string, 3> PropertiesWindow::ParseFolderTag(const std::string& tag) {
  NBRMap::CatalogNode folder;
  try {
    NBRMap::ApplyFolderTag(tag, folder);
  } catch (const Platform::Error&) {
    return {};
  }
  // An absent number becomes an empty text and not "0": a transparency of 0 shows as "0" and is
  // written back, while an empty row leaves the folder inheriting.
  return {folder.Filter.value_or(""), folder.Transparency ? Platform::FromInteger(*folder.Transparency) : "",
          folder.Smoothing ? Platform::FromInteger(*folder.Smoothing) : ""};
}

void PropertiesWindow::SelectFolder(const std::string& key, const std::string& tag) {
  // Must come before ClearProperties, which wipes both the typed text and the key it belongs to.
  TakeEditedRow();
  ClearProperties();
  shownFolder_ = key;
  container_->setEnabled(true);
  for (int row = 0; row < Smoothing; ++row) SetRowLook(row, false, true);
  for (QScrollBar* spinner : spinners_) spinner->setEnabled(false);
  for (int row = Smoothing; row < RowCount; ++row) SetRowLook(row, true, false);
  const auto [filter, transparency, smoothing] = ParseFolderTag(tag);
  loading_ = true;
  values_[Smoothing]->setText(QString::fromStdString(smoothing));
  values_[Transparency]->setText(QString::fromStdString(transparency));
  values_[Filter]->setText(QString::fromStdString(filter));
  loading_ = false;
  // The folder's rows are the last of the grid, so scrolling to Filter brings the end of the list
  // into view.
  container_->ensureWidgetVisible(values_[Filter]);
  values_[Smoothing]->setFocus();
  // Needed besides setFocus, because no FocusIn event reaches the box while the window is
  // inactive.
  ShowRow(Smoothing);
}

// A map without a georeference shows the values of a default one. Callers raise loading_ around
// this.
void PropertiesWindow::FillFromMap(const NBRMap::Map& map) {
  const NBRMap::Georeference bounds = map.Georeference ? *map.Georeference : NBRMap::Georeference{};
  const std::string texts[RowCount] = {
      map.Title, map.URL, Platform::FromDate(map.LastUpdated), map.ID, map.Username, map.Password,
      map.Checked ? "1" : "0", Platform::FromInteger(map.DownloadInterval), Platform::FromInteger(map.AnimationFrames),
      map.Headers, Platform::FromDouble(bounds.XMin), Platform::FromDouble(bounds.YMax),
      Platform::FromDouble(bounds.XMax), Platform::FromDouble(bounds.YMin), map.Legend,
      Platform::FromInteger(map.Smoothing), Platform::FromInteger(map.Transparency), map.Filter};
  for (int row = 0; row < RowCount; ++row) {
    values_[row]->setText(QString::fromStdString(texts[row]));
    // Shows the start of a text longer than its box, where setText would leave the cursor at the
    // end.
    values_[row]->setCursorPosition(0);
  }
}

void PropertiesWindow::MM_SelectMap(const std::shared_ptr<NBRMap::Map>& map) {
  if (!map) return;
  // Runs while shownMap_ or shownFolder_ still names the old item, so the typed value goes to the
  // item it was typed for.
  TakeEditedRow();
  shownFolder_.clear();
  Enable();
  // Held until after the focus has moved: resetting a spinner emits valueChanged, and the box
  // losing the focus would otherwise trigger a write-back.
  loading_ = true;
  shownMap_ = map->ID;
  FillFromMap(*map);
  const NBRMap::Georeference bounds = map->Georeference ? *map->Georeference : NBRMap::Georeference{};
  // The spinners count from these bounds. Selecting the map again takes its current bounds as the
  // new zero point, in step with the spinners' return to 0.
  base_ = {bounds.XMin, bounds.YMax, bounds.XMax, bounds.YMin};
  // Offsets belong to the map they were made for.
  for (QScrollBar* spinner : spinners_) {
    spinner->setValue(0);
    spinner->setEnabled(true);
  }
  container_->verticalScrollBar()->setValue(0);
  for (int row = Smoothing; row < RowCount; ++row) SetRowLook(row, true, true);
  values_[Title]->setFocus();
  ShowRow(Title);
  loading_ = false;
}

// Refreshes the rows after a change made elsewhere or by this pane's own write-back. base_ is left
// alone, so the spinners go on counting from the bounds the map was selected with.
void PropertiesWindow::MM_UpdateSettings(const std::shared_ptr<NBRMap::Map>& map) {
  // A title or tick changed in the tree must not be written back over by the old one.
  if (!map || map->ID != shownMap_ || loading_) return;
  loading_ = true;
  FillFromMap(*map);
  loading_ = false;
}

void PropertiesWindow::ShowRow(int row) {
  propertyName_->setText(QString::fromUtf8(kRows[row].caption));
  propertyDesc_->setText(QString::fromUtf8(kRows[row].description));
}

bool PropertiesWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
    for (int row = 0; row < RowCount; ++row) {
      if (watched != values_[row] && watched != names_[row]) continue;
      if (event->type() == QEvent::FocusIn) {
        ShowRow(row);
        values_[row]->selectAll();
      } else if (watched == values_[row] && !loading_) {
        // Runs whether or not something was typed; WriteMap compares the values, so merely passing
        // through a box does not mark the catalog as changed.
        WriteBack();
      }
      break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// With a folder shown there is no map ID and the typed text stands. With a map shown the box is
// put back to the map's own value on the first keystroke, and the user is told why.
void PropertiesWindow::FolderValue_Edited(int row) {
  if (loading_ || shownMap_.empty()) return;
  const std::shared_ptr<NBRMap::Map> map = global_.g_MapManager->MapCollection()->Item(shownMap_);
  loading_ = true;
  if (map) {
    const std::string texts[] = {Platform::FromInteger(map->Smoothing), Platform::FromInteger(map->Transparency), map->Filter};
    values_[row]->setText(QString::fromStdString(texts[row - Smoothing]));
  }
  loading_ = false;
  global_.Prompt().Inform(this, "Map Properties", FolderOnly);
}

void PropertiesWindow::Spinner_Change(int row) {
  if (loading_) return;
  // Computed from base_ and not from the box, so steps do not add up rounding errors and 0 gives
  // back the first value. With a base of -105, a spinner value of 5 gives -104.5.
  const double value = base_[row - Left] + spinners_[row - Left]->value() / 10.0;
  values_[row]->setText(QString::fromStdString(Platform::FromDouble(value)));
  // Called directly, because setText does not set edited_ and the spinner need not take the focus
  // from any box.
  WriteBack();
}

void PropertiesWindow::TakeEditedRow() {
  if (edited_) WriteBack();
}

void PropertiesWindow::WriteBack() {
  // Lowered before the notifications below, so that a TakeEditedRow reached from them finds
  // nothing pending.
  edited_ = false;
  if (!shownMap_.empty()) {
    const auto& maps = global_.g_MapManager->MapCollection();
    // Looked up by ID on each write, so the pane keeps no Map alive; when the lookup gives
    // nothing, the rows are not written.
    const std::shared_ptr<NBRMap::Map> map = maps ? maps->Item(shownMap_) : nullptr;
    // Every write-back that took the rows tells the map's other windows, changed or not.
    if (map && WriteMap(*map)) global_.g_MapManager->UpdateSettings(map->ID);
  } else if (!shownFolder_.empty()) {
    WriteFolder();
  }
}

bool PropertiesWindow::WriteMap(NBRMap::Map& map) {
  // Every row is checked before any is written: a bad value changes nothing.
  bool valid = true;
  // Repaints a good row black as well, which clears the mark once the value is corrected. Checking
  // goes on after a failure, so all bad rows are marked at once.
  const auto check = [&](int row, bool ok) {
    QPalette palette = values_[row]->palette();
    palette.setColor(QPalette::Text, ok ? QColor(Qt::black) : kInvalid);
    values_[row]->setPalette(palette);
    valid = valid && ok;
  };
  check(Checked, Converts(values_[Checked], [](const std::string& t) { return Platform::ToBoolean(t); }));
  for (int row : {DownloadInterval, AnimationFrames})
    check(row, Converts(values_[row], [](const std::string& t) { return Platform::ToInteger(t); }));
  for (int row = Left; row <= Bottom; ++row)
    check(row, Converts(values_[row], [](const std::string& t) { return Platform::ToDouble(t); }));
  if (!valid) return false;

  // Starting from a copy keeps the fields that no row may change here: ID, last update, smoothing,
  // transparency and filter.
  NBRMap::Map edited = map;
  NBRMap::Georeference bounds = map.Georeference ? *map.Georeference : NBRMap::Georeference{};
  const auto text = [this](int row) { return values_[row]->text().toStdString(); };
  edited.Title = text(Title);
  edited.URL = text(URL);
  edited.Username = text(Username);
  edited.Password = text(Password);
  edited.Checked = Platform::ToBoolean(text(Checked));
  edited.DownloadInterval = Platform::ToInteger(text(DownloadInterval));
  edited.AnimationFrames = Platform::ToInteger(text(AnimationFrames));
  edited.Headers = text(Headers);
  for (int row = Left; row <= Bottom; ++row) Bound(bounds, row) = Platform::ToDouble(text(row));
  edited.Legend = text(Legend);
  // A map without bounds is compared with default ones, the same values FillFromMap showed, so it
  // gets no georeference until a bound is really altered.
  const NBRMap::Georeference old = map.Georeference ? *map.Georeference : NBRMap::Georeference{};
  const bool changed = edited.Title != map.Title || edited.URL != map.URL || edited.Username != map.Username ||
                       edited.Password != map.Password || edited.Checked != map.Checked ||
                       edited.DownloadInterval != map.DownloadInterval || edited.AnimationFrames != map.AnimationFrames ||
                       edited.Headers != map.Headers || edited.Legend != map.Legend || bounds.XMin != old.XMin ||
                       bounds.XMax != old.XMax || bounds.YMin != old.YMin || bounds.YMax != old.YMax;
  // Still true: the rows were accepted, and the caller announces the map even without a change.
  if (!changed) return true;
  edited.Georeference = map.Georeference;  // the bounds object is shared by the map's holders
  if (!edited.Georeference) edited.Georeference = std::make_shared<NBRMap::Georeference>();
  *edited.Georeference = bounds;
  // Assigns into the caller's object, so whoever shares this Map sees the new values without
  // fetching it again.
  map = edited;
  global_.g_CatalogChanged = true;
  return true;
}

void PropertiesWindow::WriteFolder() {
  // An empty row sets nothing: the folder goes on inheriting that value. The catalog pane
  // tells an empty filter of the folder's own from an inherited one.
  NBRMap::CatalogNode folder;
  bool valid = true;
  // Returns no value both for an empty row and for a refused one; only the latter clears `valid`.
  // A row with "50" gives 50, an empty row gives nothing and still passes.
  const auto number = [&](int row) -> std::optional<std::int16_t> {
    const std::string text = values_[row]->text().toStdString();
    std::optional<std::int16_t> value;
    const bool ok = text.empty() || Converts(values_[row], [&](const std::string& t) { value = Platform::ToInteger(t); });
    QPalette palette = values_[row]->palette();
    palette.setColor(QPalette::Text, ok ? QColor(Qt::black) : kInvalid);
    values_[row]->setPalette(palette);
    valid = valid && ok;
    return value;
  };
  folder.Transparency = number(Transparency);
  folder.Smoothing = number(Smoothing);
  // Tested after both numbers are read, so that both rows get their colour. A single bad one keeps
  // the whole tag from being sent.
  if (!valid) return;
  const std::string filter = values_[Filter]->text().toStdString();
  if (!filter.empty()) folder.Filter = filter;
  // Host may leave the callback unset, and calling an empty std::function would throw.
  // g_CatalogChanged is not touched here.
  if (host_.UpdateFolder) host_.UpdateFolder(shownFolder_, NBRMap::FolderTag(folder));
}

}  // namespace NBRCatalogEditor
