/*
 * Edits one alert perimeter in place: a change in a control is written to the shared perimeter at
 * once, and the sentence below the controls is rebuilt from it. Build gives each switch and
 * threshold two halves, a signal handler that writes the field through Changed and an entry in
 * fills_ that shows it. LoadPerimeter must run before the window is useful; it keeps a copy of the
 * perimeter and then plays all the entries of fills_. OK checks the range and the centre before it
 * closes, while reject copies the kept values back. Without a loaded perimeter the change handlers
 * do nothing.
 */
#include "SAPPerimeterConfigForm.h"

#include <cmath>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

#include "Convert.h"
#include "PageLayout.h"
#include "PlainText.h"
#include "Prompt.h"
#include "SAPConfigForm.h"
#include "SettingsInput.h"
#include "Twips.h"
#include "Util.h"

namespace NBRClient {

namespace {

using P = NBRSAP::Perimeter;

// Pairs the text shown in the weather box with the code stored in the perimeter. The text also
// serves as the key for finding the code, so names must be unique.
struct WeatherEntry {
  const char* name;
  std::int16_t code;
};
// The editor's weather list, in its order.
const WeatherEntry kWeatherList[] = {
    {"None", 0},           {"Rain - Light", 61},       {"Rain", 63},          {"Rain - Heavy", 65},
    {"Rain Shower - Lt", 80}, {"Rain Shower - Hvy", 82}, {"Thunderstorm", 95},  {"Squall Line", 18},
    {"Tstm w/ Hail", 96},  {"Tstm w/ Hvy Rain", 97},   {"Tstm w/ Hvy Hail", 99}, {"Drizzle", 53},
    {"Freezing Rain - Lt", 66}, {"Freezing Rain - Hvy", 67}, {"Snow - Light", 71}, {"Snow", 73},
    {"Snow - Heavy", 75},  {"Snow Shower", 85},        {"Precip Nearby", 16}, {"Thunder Heard", 17},
    {"Lightning", 13},     {"Hail Shower", 89},        {"Funnel Cloud", 19},  {"Duststorm", 31},
    {"Fog - Light", 10},   {"Fog", 45},                {"Smoke", 4},          {"Haze", 5},
    {"Other", 100}};
// The position of "Other" in the list above: it follows 28 entries, so its index is 28. An entry
// inserted before it moves it, and this number has to move along.
constexpr int kOtherIndex = 28;
// Room in a line edit beside its text, on each side: frame, inner margin and caret.
constexpr int kBoxMargin = 8;

// Keeps a threshold box over the run of blanks in its check box's caption.
class OverBlanks : public QObject {
 public:
  // The object makes itself a child of the check box, so it lives as long as the box does and
  // nobody else has to delete it.
  OverBlanks(QCheckBox* box, QWidget* control, int runStart, int runLength)
      : QObject(box), box_(box), control_(control), runStart_(runStart), runLength_(runLength) {
    box->installEventFilter(this);
    Place();
  }
  // Both events matter: the height of the box sets the vertical place, and the font sets where the
  // blanks begin and how wide they are. Returning false lets the check box handle the event as
  // usual.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) Place();
    return false;
  }

 private:
  // Finds the blanks in pixels: the indicator and its spacing, then the width of the text before
  // the run. The control keeps 2 pixels free on each side and is centred vertically. With an
  // indicator of 13, a spacing of 6, 80 pixels of text and a run of 60, it starts at 101 and is 56
  // wide; with a box 30 high and a control 20 high, y is 5.
  void Place() {
    const QFontMetrics metrics(box_->font());
    const QString caption = box_->text();
    const int indicator = box_->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box_) +
                          box_->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box_);
    const int x = indicator + metrics.horizontalAdvance(caption.left(runStart_)) + 2;
    const int width = metrics.horizontalAdvance(caption.mid(runStart_, runLength_)) - 4;
    const int height = control_->sizeHint().height();
    control_->setGeometry(x, (box_->height() - height) / 2, width, height);
  }
  QCheckBox* box_;
  QWidget* control_;
  int runStart_, runLength_;
};

// The first run of three blanks or more in a caption: {start, length}, or {-1, 0}.
std::pair<int, int> BlankRun(const QString& caption) {
  // Three blanks are the least that count, so the two blanks inside "Intensity  >" are passed over
  // and the run found is the one after ">", at index 12. "Hail >    in" gives {6, 4}. Captions
  // with single blanks give {-1, 0}.
  const int start = static_cast<int>(caption.indexOf("   "));
  if (start < 0) return {-1, 0};
  int end = start;
  while (end < caption.size() && caption[end] == ' ') ++end;
  return {start, end - start};
}

}  // namespace

// Build must come first, since FillCombos works on the combo boxes it creates.
SAPPerimeterConfigForm::SAPPerimeterConfigForm(Host host, QWidget* parent) : QDialog(parent), host_(std::move(host)) {
  Build();
  FillCombos();
}

SAPPerimeterConfigForm::~SAPPerimeterConfigForm() = default;

// Turns the shown name back into its code. A name that is not in the list gives 100, the code of
// "Other".
std::int16_t SAPPerimeterConfigForm::WeatherCodeFromName(const QString& name) {
  for (const WeatherEntry& entry : kWeatherList)
    if (name == entry.name) return entry.code;
  return 100;
}

// The reverse search, with "Other" for a code the list lacks. Code 42 gives index 28, and once the
// combo box changes to that row its handler stores 100 in place of 42.
int SAPPerimeterConfigForm::WeatherListIndex(std::int16_t code) {
  for (int i = 0; i < static_cast<int>(std::size(kWeatherList)); ++i)
    if (kWeatherList[i].code == code) return i;
  return kOtherIndex;
}

// Creates the controls and connects them while no perimeter is loaded yet. A control added here
// needs both halves: without its handler typing has no effect, and without its entry in fills_ it
// keeps showing an old value after LoadPerimeter.
void SAPPerimeterConfigForm::Build() {
  setObjectName("SAPPerimeterConfigForm");
  setWindowTitle("Perimeter Settings");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(PlainLabel("Name this perimeter:"));
  name_ = new QLineEdit;
  name_->setObjectName("PerimeterNameText");
  nameRow->addWidget(name_, 1);
  layout->addLayout(nameRow);

  auto* columns = new QGridLayout;
  layout->addLayout(columns);
  // Makes a titled group in the given cell and returns its grid. Column 0 takes the spare width,
  // which pushes threshold controls in column 1 to the right edge.
  auto frame = [columns](const char* title, int row, int column) {
    auto* group = new QGroupBox(title);
    auto* grid = new QGridLayout(group);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(0, 1);
    columns->addWidget(group, row, column, Qt::AlignTop);
    return grid;
  };

  // A check box for a switch; `control`, when given, edits its threshold over the blanks of
  // the caption or beside it.
  auto addSwitch = [this](QGridLayout* grid, const QString& name, const char* caption, bool P::*flag,
                          QWidget* control = nullptr) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(name);
    // The row count is read before the box is added, so it names the first row after those in use.
    // An empty grid already counts one row, so the first switch lands in row 1.
    const int row = grid->rowCount();
    grid->addWidget(box, row, 0);
    if (control) {
      const auto [start, length] = BlankRun(caption);
      if (start >= 0) {
        // The control becomes a child of the check box because Place computes its position in the
        // box's own coordinates. The minimum height keeps the box tall enough to show the whole
        // control.
        control->setParent(box);
        box->setMinimumHeight(control->sizeHint().height());
        new OverBlanks(box, control, start, length);
      } else {
        // Captions without a long run of blanks, such as "Temperature >", get their control in the
        // next column: up to 130 pixels for a combo box and 60 for a line edit.
        control->setMaximumWidth(qobject_cast<QComboBox*>(control) ? 130 : 60);
        grid->addWidget(control, row, 1, Qt::AlignLeft);
      }
    }
    // The member pointer is captured by value because the handler outlives this call. The inner
    // function may use references, since Changed runs it before it returns.
    connect(box, &QCheckBox::toggled, this, [this, flag](bool on) { Changed([&](P& p) { p.*flag = on; }); });
    fills_.push_back([box, flag](const P& p) { box->setChecked(p.*flag); });
    return box;
  };
  // Makes a line edit for a 16-bit field. The field follows each keystroke: typing "60" stores 6
  // and then 60. A text that does not read as an integer leaves the last stored value in place, so
  // the box and the field can differ while the user types.
  auto intText = [this](const char* name, std::int16_t P::*field) {
    auto* text = new QLineEdit;
    text->setObjectName(name);
    connect(text, &QLineEdit::textChanged, this, [this, field](const QString& typed) {
      Changed([&](P& p) {
        if (const auto value = SettingsInput::TryInteger(typed)) p.*field = *value;
      });
    });
    fills_.push_back([text, field](const P& p) { text->setText(QString::number(p.*field)); });
    return text;
  };
  // The same pairing for fields with decimals, under the same rule: a text that cannot be read
  // leaves the field alone.
  auto doubleText = [this](const char* name, double P::*field) {
    auto* text = new QLineEdit;
    text->setObjectName(name);
    connect(text, &QLineEdit::textChanged, this, [this, field](const QString& typed) {
      Changed([&](P& p) {
        if (const auto value = SettingsInput::ReadNumber(typed)) p.*field = *value;
      });
    });
    fills_.push_back([text, field](const P& p) { text->setText(SettingsInput::FromNumber(p.*field)); });
    return text;
  };
  // Gives object names in the form "WCheck(0)".
  auto indexed = [](const char* prefix, int i) { return QStringLiteral("%1(%2)").arg(prefix).arg(i); };

  QGridLayout* warnings = frame("Warnings", 0, 0);
  addSwitch(warnings, indexed("WCheck", 0), "Tornado", &P::WarningTornado);
  addSwitch(warnings, indexed("WCheck", 1), "Severe Thunderstorm", &P::WarningSevere);
  addSwitch(warnings, indexed("WCheck", 2), "Flash Flood", &P::WarningFlashFlood);

  QGridLayout* discussions = frame("Mesoscale Discussions", 1, 0);
  // The order of this table sets both the order on screen and the number in each object name, so
  // "MDCheck(3)" is heavy rain. The loop's 7 has to match the number of rows.
  const std::pair<const char*, bool P::*> mds[] = {
      {"Tornado Watch", &P::MDTornadoWatch}, {"Severe Tstm Watch", &P::MDSevereWatch},
      {"Severe Potential", &P::MDSeverePotential}, {"Heavy Rain", &P::MDHeavyRain},
      {"Heavy Snow", &P::MDHeavySnow},       {"Freezing Rain", &P::MDFreezingRain},
      {"Mixed Precipitation", &P::MDMixedPrecip}};
  for (int i = 0; i < 7; ++i) addSwitch(discussions, indexed("MDCheck", i), mds[i].first, mds[i].second);

  QGridLayout* watches = frame("Watches", 0, 1);
  addSwitch(watches, indexed("WWCheck", 0), "Tornado", &P::WatchTornado);
  addSwitch(watches, indexed("WWCheck", 1), "Severe Thunderstorm", &P::WatchSevere);
  addSwitch(watches, indexed("WWCheck", 2), "Flash Flood", &P::WatchFlashFlood);

  QGridLayout* observations = frame("Surface Observations", 1, 1);
  sky_ = new QComboBox;
  sky_->setObjectName("ObsSkyCombo");
  // The row number itself is the stored value: "Broken" is row 3 and is kept as 3. An index of -1
  // means no selection and is not stored.
  connect(sky_, &QComboBox::currentIndexChanged, this, [this](int index) {
    Changed([&](P& p) {
      if (index >= 0) p.ObsSkyValue = static_cast<std::int16_t>(index);
    });
  });
  addSwitch(observations, indexed("ObsCheck", 0), "Sky", &P::ObsSky, sky_);
  // A stored value outside 0 to 5 is shown as an empty selection. The handler ignores -1, so the
  // odd value survives until the user picks a row.
  fills_.push_back([this](const P& p) { sky_->setCurrentIndex(p.ObsSkyValue >= 0 && p.ObsSkyValue <= 5 ? p.ObsSkyValue : -1); });
  auto* wind = new QLineEdit;
  wind->setObjectName("ObsWindSpeedText");
  // Typed and shown in miles per hour, kept in knots.
  connect(wind, &QLineEdit::textChanged, this, [this](const QString& typed) {
    Changed([&](P& p) {
      const auto mph = SettingsInput::TryInteger(typed);
      if (!mph) return;
      // Rounds to whole knots, as the field holds no fraction: 58 mph is about 50.4 knots and is
      // stored as 50. The limit below keeps the conversion to 16 bits within range.
      const double knots = Platform::RoundHalfEven(Util::MphToKnots(*mph));
      if (std::abs(knots) <= 32767) p.ObsWindSpeedValue = static_cast<std::int16_t>(knots);
    });
  });
  addSwitch(observations, indexed("ObsCheck", 1), "Wind Speeds >              mph", &P::ObsWindSpeed, wind);
  // Setting this text runs the handler above, which converts back to knots. The stored value does
  // not drift: 50 knots shows as 58 mph and returns as 50, because rounding to whole mph shifts
  // the speed by less than half a knot.
  fills_.push_back([wind](const P& p) {
    wind->setText(QString::number(Platform::RoundHalfEven(Util::KnotsToMph(p.ObsWindSpeedValue)), 'f', 0));
  });
  direction_ = new QComboBox;
  direction_->setObjectName("ObsWindDirectionCombo");
  // The row number is stored here too, one for each 45 degrees clockwise from north, so W is 6, or
  // 270 degrees.
  connect(direction_, &QComboBox::currentIndexChanged, this, [this](int index) {
    Changed([&](P& p) {
      if (index >= 0) p.ObsWindDirectionValue = static_cast<std::int16_t>(index);
    });
  });
  addSwitch(observations, indexed("ObsCheck", 2), "Wind Direction ", &P::ObsWindDirection, direction_);
  fills_.push_back([this](const P& p) {
    direction_->setCurrentIndex(p.ObsWindDirectionValue >= 0 && p.ObsWindDirectionValue <= 7 ? p.ObsWindDirectionValue : -1);
  });
  addSwitch(observations, indexed("ObsCheck", 3), "Temperature >", &P::ObsTemp, intText("ObsTempText", &P::ObsTempValue));
  addSwitch(observations, indexed("ObsCheck", 4), "Dewpoint >", &P::ObsDew, intText("ObsDewText", &P::ObsDewValue));
  addSwitch(observations, indexed("ObsCheck", 5), "Pressure <                     mb", &P::ObsPressure,
            doubleText("ObsPresText", &P::ObsPressureValue));
  weather_ = new QComboBox;
  weather_->setObjectName("ObsWeatherCombo");
  connect(weather_, &QComboBox::currentIndexChanged, this, [this](int index) {
    Changed([&](P& p) {
      // The code is looked up by the text of the row, not by its number, so the order of the list
      // can change without changing what is stored.
      if (index >= 0) p.ObsWeatherValue = WeatherCodeFromName(weather_->itemText(index));
    });
  });
  addSwitch(observations, indexed("ObsCheck", 6), "Weather", &P::ObsWeather, weather_);
  fills_.push_back([this](const P& p) { weather_->setCurrentIndex(WeatherListIndex(p.ObsWeatherValue)); });

  QGridLayout* attributes = frame("Storm Attributes", 0, 2);
  addSwitch(attributes, indexed("SACheck", 0), "Intensity  >                    dBZ", &P::SADbz,
            intText("SADBZText", &P::SADbzValue));
  addSwitch(attributes, indexed("SACheck", 1), "TVS", &P::SATVS);
  addSwitch(attributes, indexed("SACheck", 2), "Meso", &P::SAMeso);
  addSwitch(attributes, indexed("SACheck", 3), "Poss. of Hail  >               %", &P::SAPOH,
            intText("SAPOHText", &P::SAPOHValue));
  addSwitch(attributes, indexed("SACheck", 4), "Hail Size >                       in", &P::SAHailSize,
            doubleText("SAHailSizeText", &P::SAHailSizeValue));
  addSwitch(attributes, indexed("SACheck", 5), "VILs  >", &P::SAVIL, intText("SAVILText", &P::SAVILValue));
  addSwitch(attributes, indexed("SACheck", 6), "Cell Tops >                      kft", &P::SACellTops,
            doubleText("SATopsText", &P::SACellTopsValue));

  QGridLayout* outlooks = frame("Convective Outlooks", 1, 2);
  addSwitch(outlooks, indexed("OutlookCheck", 0), "High Risk", &P::OutlookHigh);
  addSwitch(outlooks, indexed("OutlookCheck", 1), "Moderate Risk", &P::OutlookModerate);
  addSwitch(outlooks, indexed("OutlookCheck", 2), "Slight Risk", &P::OutlookSlight);
  addSwitch(outlooks, indexed("OutlookCheck", 3), "General Thunderstorms", &P::OutlookGeneral);

  auto* centre = new QHBoxLayout;
  range_ = new QLineEdit;
  range_->setObjectName("RangeText");
  latitude_ = new QLineEdit;
  latitude_->setObjectName("LatitudeText");
  longitude_ = new QLineEdit;
  longitude_->setObjectName("LongitudeText");
  city_ = PageLayout::Named<QPushButton>("CityButton", "City...");
  range_->setMaximumWidth(60);
  // The centre is shown whole: the boxes fit the longest coordinate the editor writes.
  for (QLineEdit* box : {latitude_, longitude_})
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(SettingsInput::kWidestDegrees) + 2 * kBoxMargin);
  centre->addWidget(PlainLabel("Range:"));
  centre->addWidget(range_);
  centre->addWidget(PlainLabel("miles"));
  centre->addSpacing(12);
  centre->addWidget(PlainLabel("Latitude:"));
  centre->addWidget(latitude_);
  centre->addWidget(PlainLabel("Longitude:"));
  centre->addWidget(longitude_);
  centre->addStretch();
  centre->addWidget(city_);
  layout->addLayout(centre);
  // These three ignore the perimeter passed in and call methods that write to perimeter_ directly.
  // They still go through Changed, which skips them when no perimeter is loaded; the store methods
  // do not test for that themselves.
  connect(range_, &QLineEdit::textChanged, this, [this] { Changed([this](P&) { StoreRange(); }); });
  connect(latitude_, &QLineEdit::textChanged, this, [this] { Changed([this](P&) { StoreLatitude(); }); });
  connect(longitude_, &QLineEdit::textChanged, this, [this] { Changed([this](P&) { StoreLongitude(); }); });
  connect(city_, &QPushButton::clicked, this, [this] { CityButton_Click(); });

  description_ = new QTextEdit;
  description_->setObjectName("SAPText");
  description_->setReadOnly(true);
  description_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  description_->setFixedHeight(64);
  QPalette palette = description_->palette();
  // The background takes the button colour, which marks the sentence as something to read and not
  // to type in.
  palette.setColor(QPalette::Base, palette.color(QPalette::Button));
  description_->setPalette(palette);
  layout->addWidget(description_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ok_ = PageLayout::Named<QPushButton>("OKButton", "&OK");
  ok_->setDefault(true);
  cancel_ = PageLayout::Named<QPushButton>("CancelButton", "&Cancel");
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, [this] { OKButton_Click(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  // The window always takes the size its layout asks for, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void SAPPerimeterConfigForm::FillCombos() {
  // The first item added to an empty combo box becomes its current one and signals the change.
  // With the signals blocked, filling the lists cannot write row 0 into a perimeter.
  const QSignalBlocker quietSky(sky_), quietDirection(direction_), quietWeather(weather_);
  sky_->clear();
  for (const char* cover : {"Clear", "Few", "Scattered", "Broken", "Overcast", "Not Reported"}) sky_->addItem(cover);
  direction_->clear();
  for (const char* sector : {"N", "NE", "E", "SE", "S", "SW", "W", "NW"}) direction_->addItem(sector);
  weather_->clear();
  // Rows are added in table order, which lets WeatherListIndex return a table index and have it
  // used as a row number.
  for (const WeatherEntry& entry : kWeatherList) weather_->addItem(entry.name, entry.code);
  // Wider opened lists for the longer names.
  sky_->view()->setMinimumWidth(100);
  weather_->view()->setMinimumWidth(125);
}

// Keeps a share in the caller's perimeter, so edits are visible to its other holders at once. A
// null perimeter leaves the controls as they are, and Changed then ignores whatever is typed.
void SAPPerimeterConfigForm::LoadPerimeter(std::shared_ptr<NBRSAP::Perimeter> perimeter) {
  perimeter_ = std::move(perimeter);
  if (!perimeter_) return;
  // What Cancel puts back.
  original_ = *perimeter_;
  // The controls are filled from a copy because setting them runs handlers that write to the
  // perimeter. Reading the fields from the perimeter itself would mix the values to show with
  // those just written back.
  const P shown = *perimeter_;
  // The name has no change handler; it reaches the perimeter only on OK.
  name_->setText(QString::fromStdString(shown.Label));
  range_->setText(QString::number(shown.Range));
  ShowCentre(SettingsInput::FromDegrees(shown.Latitude), SettingsInput::FromDegrees(shown.Longitude));
  // Filling runs the change handling, so the perimeter holds what the controls show.
  for (const auto& fill : fills_) fill(shown);
  // Needed even after the fills: a control that already showed the right value sends no signal, so
  // the sentence might not have been rebuilt for this perimeter.
  RefreshDescription();
}

// The common way in for the change handlers. It tests for a loaded perimeter, applies the write
// and then rebuilds the sentence, so the text below the controls keeps up with the fields.
void SAPPerimeterConfigForm::Changed(const std::function<void(NBRSAP::Perimeter&)>& write) {
  if (!perimeter_) return;
  write(*perimeter_);
  RefreshDescription();
}

void SAPPerimeterConfigForm::RefreshDescription() {
  if (perimeter_) description_->setPlainText(SAPConfigForm::GetDescription(*perimeter_));
}

// Reads one of the three centre boxes without testing its limits; an empty result means the text
// is no number. Miles are rounded half to even, so 2.5 becomes 2 and 3.5 becomes 4. The two
// coordinates also need the stored value, so a perimeter must be loaded.
std::optional<double> SAPPerimeterConfigForm::Typed(const QLineEdit* box) const {
  if (box == range_) {
    const auto miles = SettingsInput::ReadNumber(box->text());
    return miles ? std::optional(Platform::RoundHalfEven(*miles)) : std::nullopt;
  }
  return SettingsInput::ReadDegrees(box->text(), box == latitude_ ? perimeter_->Latitude : perimeter_->Longitude);
}

// Both ends are allowed values. A box other than the range or the latitude is taken to be the
// longitude.
SAPPerimeterConfigForm::Limit SAPPerimeterConfigForm::LimitOf(const QLineEdit* box) const {
  // On the globe, and no negative distance (nor one beyond 16 bits).
  if (box == range_) return {0, 32767, "The range must be a whole number of miles from 0 to 32767."};
  if (box == latitude_) return {-90, 90, "The latitude must be from -90 to 90 degrees."};
  return {-180, 180, "The longitude must be from -180 to 180 degrees."};
}

// Empty for a text that is no number and also for a number out of range. Comparing with Typed
// tells the two apart: for a latitude of "95" Typed gives 95 and this gives nothing, while for
// "abc" both are empty.
std::optional<double> SAPPerimeterConfigForm::Storable(const QLineEdit* box) const {
  const auto value = Typed(box);
  const Limit limit = LimitOf(box);
  return value && *value >= limit.low && *value <= limit.high ? value : std::nullopt;
}

// The range check in Storable comes first, so the cast to 16 bits cannot overflow. A refused value
// leaves the old range in place.
void SAPPerimeterConfigForm::StoreRange() {
  if (const auto miles = Storable(range_)) perimeter_->Range = static_cast<std::int16_t>(*miles);
}

void SAPPerimeterConfigForm::StoreLatitude() {
  if (const auto degrees = Storable(latitude_)) perimeter_->Latitude = *degrees;
}

void SAPPerimeterConfigForm::StoreLongitude() {
  if (const auto degrees = Storable(longitude_)) perimeter_->Longitude = *degrees;
}

// Setting the texts runs the boxes' change handlers, so with a perimeter loaded this also stores
// the coordinates. That is how a picked city reaches the perimeter.
void SAPPerimeterConfigForm::ShowCentre(const QString& latitude, const QString& longitude) {
  // A long number shows its first digits, not its last: the caret goes back to the start.
  for (auto [box, text] : {std::pair{latitude_, latitude}, std::pair{longitude_, longitude}}) {
    box->setText(text);
    box->setCursorPosition(0);
  }
}

// Places the city picker at the right edge of this window, a little above the height of the City
// button. Without a picker from the host the button does nothing.
void SAPPerimeterConfigForm::CityButton_Click() {
  if (!host_.ShowCityPicker) return;
  QPoint place(frameGeometry().left() + frameGeometry().width(),
               frameGeometry().top() + city_->mapTo(this, QPoint(0, 0)).y() - 2000 / kTwipsPerPixel);
  const int pickerWidth = 3945 / kTwipsPerPixel;
  // With less than 1000 twips left to the right of the window, the picker moves back by its own
  // width so that it ends at the screen's right edge.
  if (const QScreen* screen = this->screen();
      screen && place.x() + 1000 / kTwipsPerPixel > screen->geometry().width())
    place.setX(screen->geometry().width() - pickerWidth);
  host_.ShowCityPicker(this, place, [this](const QString& latitude, const QString& longitude) {
    ShowCentre(latitude, longitude);
    RefreshDescription();
  });
}

// Proposes a name when the box is empty, as it is for a new perimeter, and selects it so that the
// first keystroke replaces it. A name already there is left alone. It runs on showing and on each
// activation, so a name the user cleared is proposed again when the window is activated once more.
void SAPPerimeterConfigForm::Form_Activate() {
  if (!name_->text().isEmpty()) return;
  name_->setText("My Perimeter");
  name_->selectAll();
  name_->setFocus();
}

// The event arrives when the window loses activation as well, hence the second test.
void SAPPerimeterConfigForm::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

void SAPPerimeterConfigForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Form_Activate();
}

void SAPPerimeterConfigForm::OKButton_Click() {
  // A number the perimeter cannot take keeps the editor open with what the user typed; a
  // text that is no number leaves the value as it was.
  for (QLineEdit* box : {range_, latitude_, longitude_}) {
    // The null test must come first, because Typed reads the perimeter for the coordinates. The
    // loop passes over texts that are no number and values that can be stored, which leaves only
    // numbers out of range.
    if (!perimeter_ || !Typed(box) || Storable(box)) continue;
    const QString refusal = LimitOf(box).refusal;
    // The prompt is optional for this editor, so the desktop one stands in when the host gives
    // none.
    if (host_.Prompt) {
      host_.Prompt->ShowError(this, windowTitle(), refusal);
    } else {
      DesktopPrompt().ShowError(this, windowTitle(), refusal);
    }
    // Only the first refused box is reported, in the order range, latitude, longitude, and it gets
    // the focus. Nothing of the block below has run yet, so the name and the active flag are still
    // unchanged.
    box->setFocus();
    return;
  }
  if (perimeter_) {
    perimeter_->Label = name_->text().toStdString();
    // OK also switches the perimeter on, even if its tick was cleared in the list before it was
    // edited.
    perimeter_->IsActive = true;
    StoreRange();
    StoreLongitude();
    StoreLatitude();
  }
  Cancelled = false;
  accept();
}

// The Cancel button, Esc and the window's close button all lead here. The old values are copied
// into the same perimeter object, so its other holders see them again without any list being
// changed.
void SAPPerimeterConfigForm::reject() {
  // Edits reach the perimeter as they are made; a cancelled editor takes them back.
  if (perimeter_) {
    // The scans' results are theirs, not the editor's.
    NBRSAP::Perimeter restored = original_;
    restored.DirectionDesc = perimeter_->DirectionDesc;
    restored.Distance = perimeter_->Distance;
    restored.Direction = perimeter_->Direction;
    *perimeter_ = std::move(restored);
  }
  // Set before the base class ends the modal display, as the opener reads it right afterwards to
  // decide whether to drop a new perimeter.
  Cancelled = true;
  QDialog::reject();
}

}  // namespace NBRClient
