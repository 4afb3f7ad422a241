// The surface-observation pages: the product with its alert sound (35), the region filter
// (36), the symbol settings (37, a page of its own) and the temperature, dewpoint and wind
// speed colour scales (38 to 40). The scales are kept in ascending order of value.
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>

#include "ClientContext.h"
#include "Color.h"
#include "ConfigForm.h"
#include "ConfigurationManager.h"
#include "FilterPage.h"
#include "ObsSymbolPage.h"
#include "PageLayout.h"
#include "PlainText.h"
#include "ProductPage.h"
#include "Prompt.h"
#include "SettingsInput.h"
#include "StylePickers.h"

namespace NBRClient {

namespace {

using PageLayout::Indexed;
using PageLayout::Named;

// The value is kept in column 0 and the colour in column 1 under these roles. Save reads them from
// there, so the visible text is for display only.
constexpr int kValueRole = Qt::UserRole;
constexpr int kColorRole = Qt::UserRole + 1;

// The three scales differ only in these fields. The pointer to member picks the collection, so a
// single routine can load, save and build all of them.
struct Scale {
  int page;
  const char* heading;
  const char* valueLabel;
  std::shared_ptr<NBRConfig::ColorLevelCollection> NBRConfig::METARConfig::*levels;
};

// The position here is also the index into scales_ and the number in the control names: the
// Dewpoint scale on page 39 is index 1.
const Scale kScales[] = {
    {38, "Select the values and colors for one or more Temperature thresholds:", "Degree:",
     &NBRConfig::METARConfig::TempColorCollection},
    {39, "Select the values and colors for one or more Dewpoint thresholds:", "Degree:",
     &NBRConfig::METARConfig::DewColorCollection},
    {40, "Select the values and colors for one or more Wind Speed thresholds:", "Speed:",
     &NBRConfig::METARConfig::WindColorCollection},
};

// Plain pointers are enough, since the widgets belong to their Qt parents.
struct ScaleControls {
  QTreeWidget* List;
  QLineEdit* ValueText;
  ColorSwatch* Color;
};

// A row of a scale, placed after every row of a lower or equal value: numeric order, and a
// repeated value after the ones already there.
void AddLevel(QTreeWidget* list, std::int16_t value, std::int32_t color) {
  // With rows 10, 20, 20 and 30, a new 20 stops at index 3 and goes in just before the 30.
  int at = 0;
  while (at < list->topLevelItemCount() && list->topLevelItem(at)->data(0, kValueRole).toInt() <= value) ++at;
  // The number signs are a colour sample: their text is painted in the row's own colour below.
  auto* row = new QTreeWidgetItem(QStringList{QString::number(value), "########"});
  row->setData(0, kValueRole, static_cast<int>(value));
  row->setData(1, kColorRole, color);
  row->setForeground(1, MapKit::ToQColor(color));
  list->insertTopLevelItem(at, row);
}

// Joins the product, filter, symbol and three scale pages into one ConfigPage. Loading treats each
// part separately so that one failure does not hold up the others, and saving writes them all back
// to the same METARConfig.
class ObservationPages : public ConfigPage {
 public:
  // The three parts are built before the body runs, which BuildProductSound relies on: it adds its
  // controls to the layout that product_ has already made.
  explicit ObservationPages(ConfigForm& form)
      : form_(form),
        product_(form.Frame(35), "STObs"),
        filter_(form.Frame(36), "STObs", "Download Surface Observations from the following states or regions:"),
        symbol_(form) {
    BuildProductSound();
    for (int i = 0; i < 3; ++i) BuildScalePage(i);
  }

  Stage LoadStage() const override { return Stage::StormTracking; }

  // Each part runs in its own Step, so a part that throws leaves the later ones to load normally.
  void Load() override {
    const NBRConfig::METARConfig& metar = *form_.Config().STConfig->METARConfig;
    Step([&] { filter_.LoadTree(form_.Config().FilterFile()); });
    Step([&] { filter_.Load(*metar.DownloadFilter); });
    Step([&] {
      product_.Load(metar.URL, metar.DownloadInterval, metar.LastUpdated);
      STObsSoundText->setText(QString::fromStdString(metar.AlertSound));
    });
    Step([&] { symbol_.Load(metar); });
    for (int i = 0; i < 3; ++i) {
      Step([&] {
        QTreeWidget* list = scales_[static_cast<std::size_t>(i)].List;
        list->clear();
        // AddLevel sorts as it inserts, so the stored levels may come in any order.
        for (const auto& level : *(metar.*kScales[i].levels)) AddLevel(list, level->Value, level->Color);
      });
    }
  }

  void Check() override { product_.Check(); }

  // Every scale is collected into a new collection that replaces the old one whole, so removed
  // rows disappear from the configuration. Anyone still holding the old collection keeps it
  // unchanged.
  void Save() override {
    NBRConfig::METARConfig& metar = *form_.Config().STConfig->METARConfig;
    product_.Save(metar.URL, metar.DownloadInterval);
    metar.AlertSound = STObsSoundText->text().toStdString();
    filter_.Save(metar.DownloadFilter);
    symbol_.Save(metar);
    for (int i = 0; i < 3; ++i) {
      auto levels = std::make_shared<NBRConfig::ColorLevelCollection>();
      const QTreeWidget* list = scales_[static_cast<std::size_t>(i)].List;
      for (int row = 0; row < list->topLevelItemCount(); ++row) {
        auto level = std::make_shared<NBRConfig::ColorLevel>();
        // The stored value came from a 16-bit number in AddLevel, so the cast loses nothing.
        level->Value = static_cast<std::int16_t>(list->topLevelItem(row)->data(0, kValueRole).toInt());
        level->Color = list->topLevelItem(row)->data(1, kColorRole).toInt();
        levels->Add(level);
      }
      metar.*kScales[i].levels = levels;
    }
  }

 private:
  // Runs one part of Load and stops its exceptions here. Only an error whose source is the filter
  // tree's loading is shown; any other is dropped and Load goes on.
  template <typename Fn>
  void Step(Fn&& step) {
    try {
      step();
    } catch (...) {
      // Has to be called inside the handler, as current_exception() is only set while the
      // exception is being handled.
      const Platform::Error error = Platform::AsError(std::current_exception(), "Config:LoadObservations");
      // A broken filter file is worth telling: the user can mend it.
      if (error.Source() == "FilterTree:LoadFilterTree") ReportError("Config:LoadObservations", error);
    }
  }

  void BuildProductSound() {
    QVBoxLayout* layout = product_.Layout();
    // Taken once, before anything is inserted. With 5 items it is 4: the label goes to 4, the
    // sound row to 5, and the stretch moves from 4 to 6.
    const int at = layout->count() - 1;  // above the closing stretch
    layout->insertWidget(at, PlainLabel("Alert Sound:"));
    STObsSoundText = Named<QLineEdit>("STObsSoundText");
    auto* button = Named<QPushButton>("STObsSoundButton", "...");
    layout->insertWidget(at + 1, PageLayout::WithPicker(STObsSoundText, button));
    ConnectSoundPicker(form_, button, STObsSoundText);
  }

  // Builds the page of scale i: the list on top, with the value box, the swatch and the two
  // buttons in a row beneath it.
  void BuildScalePage(int i) {
    auto* layout = new QVBoxLayout(form_.Frame(kScales[i].page));
    auto* heading = PlainLabel(kScales[i].heading);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    ScaleControls c{};
    c.List = new QTreeWidget;
    c.List->setObjectName(Indexed("STObsCLList", i));
    c.List->setHeaderLabels({"Value", "Color"});
    c.List->setRootIsDecorated(false);
    c.List->setColumnWidth(0, 150);
    layout->addWidget(c.List, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(PlainLabel(kScales[i].valueLabel));
    c.ValueText = new QLineEdit;
    c.ValueText->setObjectName(Indexed("STObsCLValueText", i));
    c.ValueText->setFixedWidth(60);
    row->addWidget(c.ValueText);
    c.Color = new ColorSwatch(form_, Indexed("STObsCLColor", i));
    c.Color->setFixedSize(50, 21);
    c.Color->SetColor(255);
    row->addWidget(c.Color);
    auto* add = new QPushButton("Add");
    add->setObjectName(Indexed("STObsCLAddButton", i));
    auto* remove = new QPushButton("Remove");
    remove->setObjectName(Indexed("STObsCLRemoveButton", i));
    row->addWidget(add);
    row->addWidget(remove);
    row->addStretch();
    layout->addLayout(row);
    // The click handlers find their controls through scales_[i], so the finished set is stored
    // before they are connected.
    scales_[static_cast<std::size_t>(i)] = c;
    QObject::connect(add, &QPushButton::clicked, [this, i] { STObsCLAddButton_Click(i); });
    QObject::connect(remove, &QPushButton::clicked, [this, i] { STObsCLRemoveButton_Click(i); });
  }

  // Adds the typed value with the swatch's current colour. "abc" is ignored silently, "40000" is a
  // number but too large and brings the message, and "72" is inserted in its place. A value
  // already in the list gets a second row.
  void STObsCLAddButton_Click(int i) {
    const ScaleControls& c = scales_[static_cast<std::size_t>(i)];
    // Text that is no number adds nothing.
    if (!SettingsInput::ReadNumber(c.ValueText->text())) return;
    const std::optional<std::int16_t> value = SettingsInput::TryInteger(c.ValueText->text());
    if (!value) {
      form_.prompt().ShowError(&form_, form_.windowTitle(),
                               QStringLiteral("Please enter a value between -32768 and 32767"));
      return;
    }
    AddLevel(c.List, *value, c.Color->Color());
  }

  void STObsCLRemoveButton_Click(int i) {
    QTreeWidget* list = scales_[static_cast<std::size_t>(i)].List;
    // The current row can be one that is no longer selected, so both are tested and nothing
    // unmarked is removed. Deleting the item also takes it out of the tree.
    if (QTreeWidgetItem* row = list->currentItem(); row && row->isSelected()) delete row;
  }

  // Declared first so that it is set before the parts below, which are built from the form's
  // frames.
  ConfigForm& form_;
  ProductPage product_;
  FilterPage filter_;
  ObsSymbolPage symbol_;
  QLineEdit* STObsSoundText;
  std::array<ScaleControls, 3> scales_{};
};

}  // namespace

// The caller owns the result, which keeps a reference to the form, so the form must outlive it.
std::unique_ptr<ConfigPage> MakeObservationPages(ConfigForm& form) { return std::make_unique<ObservationPages>(form); }

}  // namespace NBRClient
