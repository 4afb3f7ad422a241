// The storm-cell pages: the product (15), its region filter (16), the centroids and tracks
// with the projected path's labels (17) and the TVS, mesocyclone and hail detections (18 to
// 20). The path labels live in the per-user settings store, the rest in the storm-cell
// section of the configuration.
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <tuple>

#include "AppName.h"
#include "ClientContext.h"
#include "ConfigForm.h"
#include "ConfigurationManager.h"
#include "Error.h"
#include "FilterPage.h"
#include "PageLayout.h"
#include "PlainText.h"
#include "ProductPage.h"
#include "SettingsInput.h"
#include "SettingsStore.h"
#include "StylePickers.h"

namespace NBRClient {

namespace {

using PageLayout::Indexed;
using PageLayout::Named;

// The settings store section for the path labels; Load and Save must use the same one, or saved
// ticks would not be found again.
constexpr char kSection[] = "StormTracking";

// One row describes a path label's check box for building, loading and saving. The object name and
// the stored name are separate fields and not interchangeable: in the DBZ row they differ by a
// letter.
struct PathOption {
  const char* control;
  const char* caption;
  const char* value;  // name in the settings store
  int fallback;       // when the store holds none
};

// A row's position is its index in paths_ and sets its place on the page. Stored values go by
// name, so reordering rows moves the boxes without mixing up saved settings.
const PathOption kPathOptions[] = {
    {"STSAPathTimesCheck", "Show Times of Arrival", "STSAPathTimesCheck", 1},
    {"STSAPathDbzChek", "Show DBZ", "STSAPathDbzCheck", 1},
    {"STSAPathSpeedCheck", "Show Speed", "STSAPathSpeedCheck", 1},
    {"STSAPathTopsCheck", "Show Cell Tops (Height)", "STSAPathTopsCheck", 0},
    {"STSAPathVILsCheck", "Show VILs", "STSAPathVILsCheck", 0},
};

// Ties a page number to its part of the configuration. The pointer to member lets one loop reach
// the right style object in whichever configuration is current.
struct Detection {
  int page;
  const char* caption;
  std::shared_ptr<NBRConfig::StormElementConfig> NBRConfig::StormAttributesConfig::*style;
};

// The position here is also the index in detections_ and the one given to the control names. The
// loops and that array use a fixed 3, so a new row needs those changed too.
const Detection kDetections[] = {
    {18, "Show TVS", &NBRConfig::StormAttributesConfig::TVSConfig},
    {19, "Show Mesocyclones", &NBRConfig::StormAttributesConfig::MesoConfig},
    {20, "Show Hail", &NBRConfig::StormAttributesConfig::HailConfig},
};

// An element of a control array: its check box, sound box and the kept blink values.
struct DetectionControls {
  QCheckBox* Check;
  QLineEdit* SoundText;
  QCheckBox* BlinkCheck;
  QLineEdit* BlinkText;
};

// The never-shown blink controls: kept in the page so that Apply writes back what was stored.
std::pair<QCheckBox*, QLineEdit*> HiddenBlink(QWidget* frame, const QString& check, const QString& text) {
  // Parented to the frame but put in no layout, so the pair takes no space; the explicit hide
  // keeps it hidden when the frame is shown.
  auto* box = new QCheckBox("Blink", frame);
  box->setObjectName(check);
  box->hide();
  // The starting "1" is a valid number, so Check accepts the box even when Load could not fill it.
  auto* rate = new QLineEdit("1", frame);
  rate->setObjectName(text);
  rate->hide();
  return {box, rate};
}

// "Alert Sound:" with its box and "..." below, as the last rows of a page.
QLineEdit* AddSoundRow(ConfigForm& form, QVBoxLayout* layout, const QString& text, const QString& button) {
  layout->addSpacing(12);
  layout->addWidget(PlainLabel("Alert Sound:"));
  auto* box = new QLineEdit;
  box->setObjectName(text);
  auto* pick = new QPushButton("...");
  pick->setObjectName(button);
  layout->addWidget(PageLayout::WithPicker(box, pick));
  ConnectSoundPicker(form, pick, box);
  return box;
}

// The controls are built once, in the constructor; Load copies the stored values into them and
// Save copies them back. Check parses the same line width and blink boxes as Save but stores
// nothing, so calling it first keeps a bad number there from stopping Save halfway.
class StormAttributesPages : public ConfigPage {
 public:
  explicit StormAttributesPages(ConfigForm& form)
      : form_(form),
        product_(form.Frame(15), "STSA"),
        filter_(form.Frame(16), "STSA", "Download Storm Attributes from the following states or regions:") {
    BuildCentroidPage();
    for (int index = 0; index < 3; ++index) BuildDetectionPage(index);
  }

  Stage LoadStage() const override { return Stage::StormTracking; }

  // Every step stands on its own: one that fails leaves its controls as built and the next
  // step runs.
  void Load() override {
    // Taken outside any Step, so both pointers must already be set when Load is called.
    const NBRConfig::StormAttributesConfig& sa = *form_.Config().STConfig->StormAttributesConfig;
    // The tree and the stored filter are separate steps, so filter_.Load is still tried after the
    // tree fails to load.
    Step([&] { filter_.LoadTree(form_.Config().FilterFile()); });
    Step([&] { filter_.Load(*sa.ViewFilter); });
    Step([&] { product_.Load(sa.URL, sa.DownloadInterval, sa.LastUpdated); });
    Step([&] {
      const NBRConfig::CentroidConfig& centroid = *sa.CentroidConfig;
      STSACentroidColor->SetColor(centroid.Color);
      STSACentroidLineText->setText(QString::number(centroid.LineWidth));
      STSACentroidCentroidCheck->setChecked(centroid.ShowCentroid);
      STSACentroidTrackCheck->setChecked(centroid.ShowTrack);
      STSACentroidIDCheck->setChecked(centroid.ShowCellID);
      STSACentroidSoundText->setText(QString::fromStdString(centroid.AlertSound));
      STSACentroidBlinkCheck->setChecked(centroid.Blink);
      STSACentroidBlinkText->setText(QString::number(centroid.BlinkRate));
    });
    for (int index = 0; index < 3; ++index) {
      Step([&] {
        // The pointer to member selects the shared pointer and the outer star follows it: index 1
        // gives the MesoConfig object.
        const NBRConfig::StormElementConfig& style = *(sa.*kDetections[index].style);
        const DetectionControls& c = detections_[static_cast<std::size_t>(index)];
        c.Check->setChecked(style.ShowIcon);
        c.BlinkCheck->setChecked(style.Blink);
        c.BlinkText->setText(QString::number(style.BlinkRate));
        c.SoundText->setText(QString::fromStdString(style.AlertSound));
      });
    }
    // Each label has a step of its own, so one failed read does not keep the others from loading.
    // With nothing stored, the fallback is parsed like a stored text: "1" ticks the times box, "0"
    // clears the tops box.
    for (std::size_t i = 0; i < std::size(kPathOptions); ++i) {
      Step([&] {
        const PathOption& option = kPathOptions[i];
        const std::string stored =
            form_.Settings().Get(kApp, kSection, option.value, std::to_string(option.fallback));
        // 1 and 2 tick, 0 clears; anything else stays clear.
        const std::optional<std::int16_t> state = SettingsInput::TryInteger(QString::fromStdString(stored));
        // The optional is tested before it is read: "abc" is no number and 40000 does not fit 16
        // bits, so both leave the box clear.
        paths_[i]->setChecked(state && *state >= 1 && *state <= 2);
      });
    }
  }

  // Stops at the first box that does not parse, by letting the error out to the caller. The
  // centroid fields carry the page title in their names so that the message tells where to look.
  void Check() override {
    product_.Check();
    SettingsInput::ToInteger(STSACentroidLineText->text(), "Storm Cell Centroid/Track Settings, Line Width");
    SettingsInput::ToInteger(STSACentroidBlinkText->text(), "Storm Cell Centroid/Track Settings, Blink Rate");
    // These boxes are hidden, so their text is what Load wrote or the "1" they were built with.
    for (const DetectionControls& c : detections_) SettingsInput::ToInteger(c.BlinkText->text(), "Blink Rate");
  }

  // Writes straight into the configuration object and, unlike Load, without Step: an error goes to
  // the caller and the fields assigned before it keep their new values.
  void Save() override {
    NBRConfig::StormAttributesConfig& sa = *form_.Config().STConfig->StormAttributesConfig;
    product_.Save(sa.URL, sa.DownloadInterval);
    filter_.Save(sa.ViewFilter);
    NBRConfig::CentroidConfig& centroid = *sa.CentroidConfig;
    centroid.Color = STSACentroidColor->Color();
    centroid.LineWidth = SettingsInput::ToInteger(STSACentroidLineText->text(), "Line Width");
    centroid.Blink = STSACentroidBlinkCheck->isChecked();
    centroid.BlinkRate = SettingsInput::ToInteger(STSACentroidBlinkText->text(), "Blink Rate");
    centroid.ShowCentroid = STSACentroidCentroidCheck->isChecked();
    centroid.ShowTrack = STSACentroidTrackCheck->isChecked();
    centroid.ShowCellID = STSACentroidIDCheck->isChecked();
    centroid.AlertSound = STSACentroidSoundText->text().toStdString();
    for (int index = 0; index < 3; ++index) {
      NBRConfig::StormElementConfig& style = *(sa.*kDetections[index].style);
      const DetectionControls& c = detections_[static_cast<std::size_t>(index)];
      style.ShowIcon = c.Check->isChecked();
      style.Blink = c.BlinkCheck->isChecked();
      style.BlinkRate = SettingsInput::ToInteger(c.BlinkText->text(), "Blink Rate");
      style.AlertSound = c.SoundText->text().toStdString();
    }
    // Writes every label, changed or not, so the fallbacks no longer apply after a save. A stored
    // 2, which Load shows as ticked, becomes "1".
    for (std::size_t i = 0; i < std::size(kPathOptions); ++i)
      form_.Settings().Set(kApp, kSection, kPathOptions[i].value, paths_[i]->isChecked() ? "1" : "0");
  }

 private:
  template <typename Fn>
  void Step(Fn&& step) {
    // The conversion has to happen inside the handler, because std::current_exception is null once
    // no exception is being handled.
    try {
      step();
    } catch (...) {
      // Only a broken filter file is worth telling: the user can mend it.
      const Platform::Error error = Platform::AsError(std::current_exception(), "Config:LoadStormAttributes");
      // Errors are told apart by the exact source text, so this string must match the one the
      // filter loader raises with; any other error is dropped without a message.
      if (error.Source() == "FilterTree:LoadFilterTree") ReportError("Config:LoadStormAttributes", error);
    }
  }

  // Lays out page 17 as a two-column grid, colour and centroid switches on the left, line width
  // and path labels on the right, with the sound row below it. It also gives the centroid pointers
  // their first values, so it must run before Load, Check or Save.
  void BuildCentroidPage() {
    QGroupBox* frame = form_.Frame(17);
    auto* layout = new QVBoxLayout(frame);
    auto* top = new QGridLayout;
    STSACentroidColor = new ColorSwatch(form_, "STSACentroidColor");
    STSACentroidColor->setFixedSize(50, 21);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(PlainLabel("Color:"));
    colorRow->addWidget(STSACentroidColor);
    colorRow->addStretch();
    top->addLayout(colorRow, 0, 0);
    STSACentroidLineText = Named<QLineEdit>("STSACentroidLineText", "1");
    STSACentroidLineText->setFixedWidth(50);
    auto* lineRow = new QHBoxLayout;
    lineRow->addWidget(PlainLabel("Line Width:"));
    lineRow->addWidget(STSACentroidLineText);
    lineRow->addWidget(PlainLabel("pixels"));
    lineRow->addStretch();
    top->addLayout(lineRow, 0, 1);
    // Unpacks the returned pair into the two members; neither widget is added to the grid.
    std::tie(STSACentroidBlinkCheck, STSACentroidBlinkText) =
        HiddenBlink(frame, "STSACentroidBlinkCheck", "STSACentroidBlinkText");

    // Row 1 holds no widget and serves as a 16-pixel gap above the heading in row 2.
    top->setRowMinimumHeight(1, 16);
    top->addWidget(PlainLabel("Storm Path Options:"), 2, 1);
    STSACentroidCentroidCheck = Named<QCheckBox>("STSACentroidCentroidCheck", "Show Centroid");
    STSACentroidTrackCheck = Named<QCheckBox>("STSACentroidTrackCheck", "Show Track");
    STSACentroidIDCheck = Named<QCheckBox>("STSACentroidIDCheck", "Show Cell ID");
    top->addWidget(STSACentroidCentroidCheck, 3, 0);
    top->addWidget(STSACentroidTrackCheck, 4, 0);
    top->addWidget(STSACentroidIDCheck, 5, 0);
    for (std::size_t i = 0; i < std::size(kPathOptions); ++i) {
      paths_[i] = Named<QCheckBox>(kPathOptions[i].control, kPathOptions[i].caption);
      // The labels start in row 3, level with the first centroid switch, so the fifth one (i = 4)
      // lands in row 7.
      top->addWidget(paths_[i], static_cast<int>(3 + i), 1);
    }
    layout->addLayout(top);
    STSACentroidSoundText = AddSoundRow(form_, layout, "STSACentroidSoundText", "STSACentroidSoundButton");
    layout->addStretch();
  }

  // Builds one detection page from its table row; index 1, for example, fills page 19. The index
  // also goes into the object names, which keeps the three sets of controls distinct.
  void BuildDetectionPage(int index) {
    QGroupBox* frame = form_.Frame(kDetections[index].page);
    auto* layout = new QVBoxLayout(frame);
    DetectionControls c{};
    c.Check = new QCheckBox(kDetections[index].caption);
    c.Check->setObjectName(Indexed("STSAElementCheck", index));
    layout->addWidget(c.Check);
    std::tie(c.BlinkCheck, c.BlinkText) =
        HiddenBlink(frame, Indexed("STSAElementBlinkCheck", index), Indexed("STSAElementBlinkText", index));
    c.SoundText = AddSoundRow(form_, layout, Indexed("STSAElementSoundText", index),
                              Indexed("STSAElementSoundButton", index));
    layout->addStretch();
    // Only pointers are copied here; from now on Load, Check and Save reach the controls through
    // this array.
    detections_[static_cast<std::size_t>(index)] = c;
  }

  // Held by reference and used by every load and save, so the form must outlive this object.
  ConfigForm& form_;
  ProductPage product_;
  FilterPage filter_;
  // These pointers have no initial value until BuildCentroidPage sets them. The widgets belong to
  // their Qt parents, so nothing here deletes them.
  ColorSwatch* STSACentroidColor;
  QLineEdit* STSACentroidLineText;
  QCheckBox* STSACentroidCentroidCheck;
  QCheckBox* STSACentroidTrackCheck;
  QCheckBox* STSACentroidIDCheck;
  QLineEdit* STSACentroidSoundText;
  QCheckBox* STSACentroidBlinkCheck;
  QLineEdit* STSACentroidBlinkText;
  // Sized from the table, so a new path label needs no change here.
  std::array<QCheckBox*, std::size(kPathOptions)> paths_{};
  std::array<DetectionControls, 3> detections_{};
};

}  // namespace

// The caller owns the returned object, but its widgets are created at once inside the form's own
// frames.
std::unique_ptr<ConfigPage> MakeStormAttributesPages(ConfigForm& form) {
  return std::make_unique<StormAttributesPages>(form);
}

}  // namespace NBRClient
