/*
 * Edits how a station is drawn, with a style choice that presets most of the other controls.
 * Checking a style runs ApplyObsStyle, which overwrites those controls; Load therefore restores
 * the style first and the individual settings after it, so that the user's own changes win over
 * the preset. Save splits the result between the METARConfig it is given and the settings store.
 * The label fonts have no control that shows them, so fonts_ carries them from Load through
 * SetFont to Save. Size and spacing are checked when the focus leaves their boxes.
 */
#include "ObsSymbolPage.h"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "ClientContext.h"
#include "ConfigForm.h"
#include "Convert.h"
#include "METARConfig.h"
#include "ObsAviationSettings.h"
#include "ObsSettings.h"
#include "PageLayout.h"
#include "PlainText.h"
#include "Prompt.h"
#include "SettingsInput.h"
#include "SettingsStore.h"
#include "StylePickers.h"

namespace NBRClient {

namespace {

using PageLayout::Named;

using ObsSettings::kSection;
// The position here is the style number used by StylePicture, the presets and the stored
// "STObsStyle" value. Reordering the captions alone would give saved numbers another meaning.
const char* const kStyles[] = {"Standard METAR", "Aviation", "Graphical", "Wind Vectors"};
const char* const kImages[] = {"STObsMETARImage", "STObsAvMETARImage", "STObsGraphicalImage", "STObsWindImage"};
// Each text is both a button's object name and the store's value name for that font. The order
// must match fonts_ and the constructor's left column: index 3 is the pressure font in all three.
const char* const kFontNames[] = {"STObsStationFont", "STObsTempFont", "STObsDewFont",
                                  "STObsPresFont",    "STObsVisFont",  "STObsWaveFont"};

// A small sketch of how each style draws a station.
QPixmap StylePicture(int style) {
  // The same size as the icon size set on the buttons, so the sketch is shown unscaled.
  QPixmap picture(56, 40);
  picture.fill(Qt::black);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QFont small = p.font();
  small.setPixelSize(9);
  p.setFont(small);
  const QPointF centre(28, 20);
  switch (style) {
    case 0:
      p.setPen(Qt::white);
      p.drawEllipse(centre, 5, 5);
      p.drawLine(centre, QPointF(44, 6));
      p.setPen(Qt::red);
      p.drawText(QPointF(6, 14), "72");
      p.setPen(Qt::green);
      p.drawText(QPointF(6, 34), "65");
      break;
    case 1:
      p.setPen(Qt::white);
      p.setBrush(QColor(128, 255, 128));
      p.drawEllipse(centre, 7, 7);
      p.drawText(QPointF(2, 12), "KOKC");
      break;
    case 2:
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 128, 0));
      p.drawEllipse(centre, 10, 10);
      p.setPen(Qt::black);
      // The rectangle runs from 18 to 38 across and from 10 to 30 down, so its middle is (28, 20),
      // the centre of the circle, and the number sits inside it.
      p.drawText(QRectF(18, 10, 20, 20), Qt::AlignCenter, "72");
      break;
    // Style 3 is drawn as an arrow: a shaft from lower left to upper right and two short strokes
    // back from its tip at (44, 8).
    default:
      p.setPen(QPen(QColor(0, 255, 0), 2));
      p.drawLine(QPointF(12, 32), QPointF(44, 8));
      p.drawLine(QPointF(44, 8), QPointF(36, 9));
      p.drawLine(QPointF(44, 8), QPointF(42, 16));
      break;
  }
  return picture;
}

}  // namespace

// Builds the controls in frame 37. The styles' toggled handlers reach controls that are created
// further down, so no style may be checked in here before those exist; Load does the first
// checking.
ObsSymbolPage::ObsSymbolPage(ConfigForm& form) : form_(form) {
  QGroupBox* frame = form.Frame(37);
  auto* grid = new QGridLayout(frame);
  grid->setVerticalSpacing(2);
  // Row 0-2: the four styles with their pictures.
  for (int i = 0; i < 4; ++i) {
    auto* image = new QToolButton;
    image->setObjectName(kImages[i]);
    image->setIcon(StylePicture(i));
    image->setIconSize(QSize(56, 40));
    image->setAutoRaise(true);
    // The four buttons end up with the same parent, the frame, and Qt lets only one radio button
    // per parent be checked at a time.
    STObsStyle[i] = new QRadioButton(kStyles[i]);
    STObsStyle[i]->setObjectName(QStringLiteral("STObsStyle(%1)").arg(i));
    grid->addWidget(image, 0, i, Qt::AlignHCenter);
    grid->addWidget(STObsStyle[i], 1, i);
    // A click on the picture goes through the radio button and so through the same handler.
    // Clicking the style that is already checked toggles nothing and does not apply its preset
    // again.
    connect(image, &QToolButton::clicked, this, [this, i] { STObsStyle[i]->setChecked(true); });
    // A change of style fires this twice, once for the button switched off and once for the one
    // switched on; only the latter applies a preset.
    connect(STObsStyle[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) ApplyObsStyle(i);
    });
  }
  auto* aviation = Named<QPushButton>("STObsAviationSettings", "Settings");
  auto* wind = Named<QPushButton>("STObsWindColorSettings", "Settings");
  grid->addWidget(aviation, 2, 1);
  grid->addWidget(wind, 2, 3);
  connect(aviation, &QPushButton::clicked, this, [this] {
    try {
      // This window saves its colours itself on OK, so Save on this page has nothing to do for
      // them.
      ObsAviationSettings dialog(form_.prompt(), &form_);
      dialog.adjustSize();
      // move() takes the top left corner, hence the subtraction, and adjustSize() must come first
      // to settle the size. With the form centred on (500, 400) and a dialog of 300 by 200, whose
      // centre is (149, 99), the corner goes to (351, 301).
      dialog.move(form_.geometry().center() - dialog.rect().center());
      form_.prompt().ShowModal(dialog);
    } catch (...) {
      ReportCaught("Config:STObsAviationSettings_Click");
    }
  });
  connect(wind, &QPushButton::clicked, this, [this] {
    QTreeWidgetItem* node = form_.Node(ConfigForm::NodeNumber(40));
    form_.ConfigTree()->setCurrentItem(node);
    // setCurrentItem() does not raise itemClicked, so the signal is sent by hand to make the tree
    // act as it does on a real click. Node 40 is the page of the wind speed colours.
    emit form_.ConfigTree()->itemClicked(node, 0);
  });

  // The plot's parts, each with its label font where it has one.
  auto check = [](const char* name, const char* caption) { return Named<QCheckBox>(name, caption); };
  STObsStationCheck = check("STObsStationCheck", "Show Station ID");
  STObsTempCheck = check("STObsTempCheck", "Show Temperature");
  STObsDewCheck = check("STObsDewCheck", "Show Dewpoint");
  STObsWindCheck = check("STObsWindCheck", "Show Wind Barb");
  STObsSkyCheck = check("STObsSkyCheck", "Show Cloud Cover");
  STObsPresCheck = check("STObsPresCheck", "Show Pressure");
  STObsPresRiseCheck = check("STObsPresRiseCheck", "Show Pressure Rise/Fall");
  STObsWeatherCheck = check("STObsWeatherCheck", "Show Weather Symbol");
  STObsVisCheck = check("STObsVisCheck", "Show Visibility");
  STObsWaveCheck = check("STObsWaveCheck", "Show Wave Height");
  STObsShadowCheck = check("STObsShadowCheck", "Shadow Effect");
  for (std::size_t i = 0; i < fontButtons_.size(); ++i) {
    fontButtons_[i] = Named<QPushButton>(kFontNames[i], "Font");
    fontButtons_[i]->setFixedWidth(44);
    // The element is looked up at the moment of the click, so the dialog starts from whatever Load
    // or an earlier choice left in fonts_[i].
    connect(fontButtons_[i], &QPushButton::clicked, this, [this, i] { SetFont(fonts_[i]); });
  }
  auto withFont = [](QCheckBox* box, QPushButton* font) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box, 1);
    if (font) layout->addWidget(font);
    return row;
  };
  grid->setRowMinimumHeight(3, 8);
  // Pairs each switch with the button of its own font; the order must follow kFontNames, or a
  // button would change another label's font.
  const std::pair<QCheckBox*, QPushButton*> left[] = {
      {STObsStationCheck, fontButtons_[0]}, {STObsTempCheck, fontButtons_[1]}, {STObsDewCheck, fontButtons_[2]},
      {STObsPresCheck, fontButtons_[3]},    {STObsVisCheck, fontButtons_[4]},  {STObsWaveCheck, fontButtons_[5]}};
  QCheckBox* const right[] = {STObsWindCheck, STObsSkyCheck, STObsPresRiseCheck, STObsWeatherCheck, STObsShadowCheck};
  // The switches fill grid rows 4 to 9 on the left and 4 to 8 on the right, two columns wide each.
  // Rows 3 and 10 are gaps, row 11 holds the remaining settings and row 12 takes the spare height.
  for (int row = 0; row < 6; ++row) grid->addWidget(withFont(left[row].first, left[row].second), 4 + row, 0, 1, 2);
  for (int row = 0; row < 5; ++row) grid->addWidget(right[row], 4 + row, 2, 1, 2);

  STObsPresUnitCombo = Named<QComboBox>("STObsPresUnitCombo");
  // The row number is what gets stored and what the presets use: 0 for millibars, 1 for inches.
  STObsPresUnitCombo->addItems({"Millibars", "Inches (Hg)"});
  STObsSymbolSize = Named<QLineEdit>("STObsSymbolSize");
  STObsSymbolSpacing = Named<QLineEdit>("STObsSymbolSpacing");
  STObsSymbolSize->setFixedWidth(50);
  STObsSymbolSpacing->setFixedWidth(50);
  STObsSymbolColor = new ColorSwatch(form, "STObsSymbolColor");
  STObsSymbolColor->setFixedSize(50, 21);
  auto* settings = new QGridLayout;
  settings->addWidget(PlainLabel("Show Pressure in"), 0, 0);
  settings->addWidget(STObsPresUnitCombo, 0, 1, 1, 2);
  settings->addWidget(PlainLabel("Symbol Size (1-255)"), 1, 0);
  settings->addWidget(STObsSymbolSize, 1, 1);
  settings->addWidget(PlainLabel("px"), 1, 2);
  settings->addWidget(PlainLabel("Minimum Spacing"), 2, 0);
  settings->addWidget(STObsSymbolSpacing, 2, 1);
  settings->addWidget(PlainLabel("Symbol Color"), 3, 0);
  settings->addWidget(STObsSymbolColor, 3, 1);
  settings->setColumnStretch(3, 1);
  grid->setRowMinimumHeight(10, 8);
  grid->addLayout(settings, 11, 0, 1, 4);
  grid->setRowStretch(12, 1);
  STObsSymbolSize->installEventFilter(this);
  STObsSymbolSpacing->installEventFilter(this);
}

// Only watches the size and spacing boxes: it handles focus changes and then passes each event on,
// so the boxes behave as usual.
bool ObsSymbolPage::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<QLineEdit*>(watched);
  if (box && event->type() == QEvent::FocusIn) {
    // After the click that gave the focus has placed the cursor.
    QTimer::singleShot(0, box, &QLineEdit::selectAll);
  } else if (box && event->type() == QEvent::FocusOut) {
    if (box == STObsSymbolSize) CheckRange(box, 255, "Symbol Size", "STObsSymbolSize", ObsSettings::kSymbolSize);
    if (box == STObsSymbolSpacing) CheckRange(box, 999, "Symbol Spacing", "STObsSymbolSpacing", ObsSettings::kSymbolSpacing);
  }
  return QObject::eventFilter(watched, event);
}

// Accepts numbers from 1 to highest, both included. Anything else brings a warning and puts back
// the stored value, not the text from before the edit: 300 as a symbol size is replaced by the
// size in the store, or by the fallback handed to Get.
void ObsSymbolPage::CheckRange(QLineEdit* box, double highest, const char* title, const char* value,
                               const char* fallback) {
  const std::optional<double> number = SettingsInput::ReadNumber(box->text());
  if (number && *number >= 1 && *number <= highest) return;
  try {
    form_.prompt().Warn(&form_, title,
                             QStringLiteral("Please enter a value between 1 and %1").arg(static_cast<int>(highest)));
    box->setText(QString::fromStdString(form_.Settings().Get(kApp, kSection, value, fallback)));
    // The focus is still moving to another control at this point, so taking it back waits until
    // that has finished. Its return raises FocusIn, which selects the whole text for retyping.
    QTimer::singleShot(0, box, [box] { box->setFocus(); });
  } catch (...) {
    ReportCaught(std::string("Config:") + value + "_LostFocus");
  }
}

// Overwrites the controls with the preset of one style and ignores an index outside 0 to 3. It
// touches neither the fonts themselves nor the chosen colour, and stores nothing; Save does that
// later.
void ObsSymbolPage::ApplyObsStyle(int index) {
  if (index < 0 || index > 3) return;
  struct Preset {
    // These say whether a control can be used and are independent of the values below, so a switch
    // can be greyed and still be given a state. For color the swatch is shown or hidden instead,
    // and fonts covers all six buttons together.
    bool sky, wind, color, shadow, weather, rise, fonts;  // enabled or shown
    int skyValue, windValue, weatherValue, riseValue;     // -1 leaves the value
    bool station, temp, dew, pres, vis, wave;
    int unit;  // -1 leaves it
    const char* size;  // null leaves it
    const char* spacing;
  };
  // One row per style number, in the field order above. Row 0 allows everything, ticks sky, wind
  // and weather but not rise, shows temperature, dewpoint and wave height, and sets millibars,
  // size 45 and spacing 25.
  static const Preset presets[] = {
      {true, true, true, true, true, true, true, 1, 1, 1, 0, false, true, true, false, false, true, 0, "45", "25"},
      {true, true, true, true, true, true, true, 1, 1, 1, 1, true, true, true, true, true, true, 1, "50", "30"},
      {false, false, false, false, false, false, false, 0, 0, 0, 0, false, true, true, false, false, false, 0, "46",
       "70"},
      {false, false, false, true, true, true, true, -1, -1, 0, 0, false, false, false, false, false, false, -1, nullptr,
       "1"},
  };
  const Preset& p = presets[index];
  // Enabling and ticking are separate: with -1 the tick stays as it was. Wind Vectors, for
  // example, greys the cloud and wind switches but keeps their state.
  auto set = [](QCheckBox* box, bool enabled, int value) {
    box->setEnabled(enabled);
    if (value >= 0) box->setChecked(value == 1);
  };
  set(STObsSkyCheck, p.sky, p.skyValue);
  set(STObsWindCheck, p.wind, p.windValue);
  // A hidden swatch keeps its colour, and Save still writes it.
  STObsSymbolColor->setVisible(p.color);
  STObsShadowCheck->setEnabled(p.shadow);
  set(STObsWeatherCheck, p.weather, p.weatherValue);
  set(STObsPresRiseCheck, p.rise, p.riseValue);
  STObsStationCheck->setChecked(p.station);
  STObsTempCheck->setChecked(p.temp);
  STObsDewCheck->setChecked(p.dew);
  STObsPresCheck->setChecked(p.pres);
  STObsVisCheck->setChecked(p.vis);
  STObsWaveCheck->setChecked(p.wave);
  if (p.unit >= 0) STObsPresUnitCombo->setCurrentIndex(p.unit);
  if (p.size) STObsSymbolSize->setText(p.size);
  // Needs no null test like the size above, since every preset names a spacing.
  STObsSymbolSpacing->setText(p.spacing);
  for (QPushButton* font : fontButtons_) font->setEnabled(p.fonts);
}

// Fills the controls from the two places where the settings live. The order matters: the style
// comes first because checking it applies a preset, and the lines after it replace the preset's
// values with the saved ones. Which controls are enabled is still decided by the preset.
void ObsSymbolPage::Load(const NBRConfig::METARConfig& metar) {
  Platform::SettingsStore& store = form_.Settings();
  auto stored = [&](const char* value, const char* fallback) {
    return QString::fromStdString(store.Get(kApp, kSection, value, fallback));
  };
  // Reads a whole number or nothing: " 2 " gives 2, while "2.5" or blank text gives no value, and
  // the caller then leaves its control alone.
  auto whole = [](const QString& text) -> std::optional<int> {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
  };
  if (const auto style = whole(stored("STObsStyle", ObsSettings::kStyle)); style && *style >= 0 && *style <= 3)
    STObsStyle[static_cast<std::size_t>(*style)]->setChecked(true);
  STObsStationCheck->setChecked(metar.ShowLabel);
  STObsTempCheck->setChecked(metar.ShowTemp);
  STObsDewCheck->setChecked(metar.ShowDew);
  STObsWindCheck->setChecked(metar.ShowWind);
  STObsSkyCheck->setChecked(metar.ShowSky);
  STObsPresCheck->setChecked(metar.ShowPressure);
  STObsPresRiseCheck->setChecked(metar.ShowPressureRise);
  STObsWeatherCheck->setChecked(metar.ShowWeather);
  // Any stored state from 1 to 2 ticks the box and 0 clears it; another number, or text that is
  // none, leaves the box as the preset set it.
  auto tick = [&](QCheckBox* box, const char* value, const char* fallback) {
    if (const auto state = whole(stored(value, fallback)); state && *state >= 0 && *state <= 2) box->setChecked(*state != 0);
  };
  tick(STObsVisCheck, "STObsVis", ObsSettings::kVisibility);
  tick(STObsWaveCheck, "STObsWave", ObsSettings::kWave);
  if (const auto unit = whole(stored("STObsPresUnit", ObsSettings::kPressureUnit)); unit && *unit >= 0 && *unit <= 1)
    STObsPresUnitCombo->setCurrentIndex(*unit);
  STObsSymbolSize->setText(stored("STObsSymbolSize", ObsSettings::kSymbolSize));
  if (const auto color = whole(stored("STObsSymbolColor", ObsSettings::kSymbolColor))) STObsSymbolColor->SetColor(*color);
  STObsSymbolSpacing->setText(stored("STObsSymbolSpacing", ObsSettings::kSymbolSpacing));
  tick(STObsShadowCheck, "STObsShadow", ObsSettings::kShadow);
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    // Starts each font afresh so that nothing from an earlier load can remain in it.
    fonts_[i] = Font{};
    fonts_[i].LoadFont(store.Get(kApp, kSection, kFontNames[i], ObsSettings::kLabelFont));
  }
}

// What goes through put reaches the store right away, while the eight switches only change the
// METARConfig passed in, which is left to the caller to keep.
void ObsSymbolPage::Save(NBRConfig::METARConfig& metar) {
  Platform::SettingsStore& store = form_.Settings();
  auto put = [&](const char* value, const std::string& text) { store.Set(kApp, kSection, value, text); };
  // If no style is checked, nothing is written and the stored style stays.
  for (int i = 0; i < 4; ++i) {
    if (STObsStyle[static_cast<std::size_t>(i)]->isChecked()) {
      put("STObsStyle", std::to_string(i));
      break;
    }
  }
  metar.ShowLabel = STObsStationCheck->isChecked();
  metar.ShowTemp = STObsTempCheck->isChecked();
  metar.ShowDew = STObsDewCheck->isChecked();
  metar.ShowWind = STObsWindCheck->isChecked();
  metar.ShowSky = STObsSkyCheck->isChecked();
  metar.ShowPressure = STObsPresCheck->isChecked();
  metar.ShowPressureRise = STObsPresRiseCheck->isChecked();
  metar.ShowWeather = STObsWeatherCheck->isChecked();
  auto bit = [](const QCheckBox* box) { return std::string(box->isChecked() ? "1" : "0"); };
  put("STObsVis", bit(STObsVisCheck));
  put("STObsWave", bit(STObsWaveCheck));
  put("STObsShadow", bit(STObsShadowCheck));
  // With no unit chosen the index is -1; it is stored as 0, millibars, so that Load can accept it.
  put("STObsPresUnit", std::to_string(std::max(0, STObsPresUnitCombo->currentIndex())));
  put("STObsSymbolSize", STObsSymbolSize->text().toStdString());
  put("STObsSymbolSpacing", STObsSymbolSpacing->text().toStdString());
  put("STObsSymbolColor", std::to_string(STObsSymbolColor->Color()));
  // Written under the same names from which Load reads the text for LoadFont.
  for (std::size_t i = 0; i < fonts_.size(); ++i) put(kFontNames[i], fonts_[i].ToString());
}

// Works directly on the element of fonts_ it is given. The change stays in memory until Save, and
// a cancelled choice leaves the font untouched.
void ObsSymbolPage::SetFont(Font& font) {
  try {
    QFont initial(QString::fromStdString(font.FontName));
    initial.setPointSize(font.Size);
    initial.setBold(font.Bold);
    initial.setItalic(font.Italics);
    initial.setUnderline(font.Underline);
    const std::optional<QFont> chosen = form_.prompt().ChooseFont(&form_, initial);
    // A cancel is the user's choice, not an error.
    if (!chosen) return;
    font.FontName = chosen->family().toStdString();
    // The chosen size may be fractional, but Size holds whole points, so it is rounded before the
    // cast.
    font.Size = static_cast<std::int16_t>(Platform::RoundHalfEven(chosen->pointSizeF()));
    font.Bold = chosen->bold();
    font.Italics = chosen->italic();
    font.Underline = chosen->underline();
  } catch (...) {
    ReportCaught("ConfigForm:SetFont");
  }
}

}  // namespace NBRClient
