/*
 * Lists the alert perimeters, opens the editor on one of them, and puts a perimeter's settings
 * into one readable sentence. Ticks, additions, edits and removals act directly on the collection
 * held by the SAP manager, so the list is refilled from it after each change of membership or
 * name. The two alert options stay in their check boxes until Apply copies them to the manager,
 * writes the perimeter file and then asks for a redraw. Positions count from 1, and 0 stands for
 * no selected row. The handlers for the list and its buttons catch and report exceptions
 * themselves.
 */
#include "SAPConfigForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "Error.h"
#include "PageLayout.h"
#include "NotLoadedWholeWords.h"
#include "PlainText.h"
#include "Prompt.h"
#include "SAPManager.h"
#include "SettingsInput.h"
#include "Util.h"

namespace NBRClient {

namespace {

// The masculine ordinal indicator, as the sentence has always shown degrees.
const QString kOrdinal = QString(QChar(0x00BA));

QString Number(double value) { return SettingsInput::FromNumber(value, 15); }

// The small "SAP" picture of a row: an alert ring around its centre.
QIcon PerimeterIcon() {
  // A new pixmap holds undefined pixels, so it is cleared to transparent first. The ring has
  // radius 6 around (8,8) and a pen 2 wide, so it reaches from 1 to 15 and leaves one pixel free
  // at each edge.
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(200, 0, 0), 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(8, 8), 6, 6);
  // The dot is drawn without a pen, because the 2-wide outline would grow its radius from 1.5 to
  // 2.5.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 0, 0));
  p.drawEllipse(QPointF(8, 8), 1.5, 1.5);
  return QIcon(picture);
}

}  // namespace

// ---- The description sentence ----

QString SAPConfigForm::SkyCoverName(std::int16_t sky) {
  // The index is the stored sky value and must keep the order of the editor's sky list: 0 is
  // "Clear" there and "no" here, which gives "no clouds", and 3 is "broken" in both.
  static const char* const kWords[] = {"no", "few", "scattered", "broken", "overcast", "not reported"};
  if (sky < 0 || sky > 5) return {};
  return kWords[sky];
}

// These names and codes repeat the editor's weather list, so an entry added there is needed here
// too. They differ for an unknown code: this gives an empty name, while the editor selects
// "Other".
QString SAPConfigForm::WeatherName(std::int16_t code) {
  switch (code) {
    case 0: return "None";
    case 4: return "Smoke";
    case 5: return "Haze";
    case 10: return "Fog - Light";
    case 13: return "Lightning";
    case 16: return "Precip Nearby";
    case 17: return "Thunder Heard";
    case 18: return "Squall Line";
    case 19: return "Funnel Cloud";
    case 31: return "Duststorm";
    case 45: return "Fog";
    case 53: return "Drizzle";
    case 61: return "Rain - Light";
    case 63: return "Rain";
    case 65: return "Rain - Heavy";
    case 66: return "Freezing Rain - Lt";
    case 67: return "Freezing Rain - Hvy";
    case 71: return "Snow - Light";
    case 73: return "Snow";
    case 75: return "Snow - Heavy";
    case 80: return "Rain Shower - Lt";
    case 82: return "Rain Shower - Hvy";
    case 85: return "Snow Shower";
    case 89: return "Hail Shower";
    case 95: return "Thunderstorm";
    case 96: return "Tstm w/ Hail";
    case 97: return "Tstm w/ Hvy Rain";
    case 99: return "Tstm w/ Hvy Hail";
    case 100: return "Other";
    default: return {};
  }
}

// Appends one clause for each switch that is on, then the range and the centre. With only tornado
// warnings on and a range of 25 the result is "Alert me to tornado warnings, within 25 miles of my
// location (...).". The clause texts are built before the flag is tested, so the conversions also
// run for switches that are off and must cope with whatever value is stored there.
QString SAPConfigForm::GetDescription(const NBRSAP::Perimeter& p) {
  QString s = "Alert me to ";
  auto clause = [&s](bool on, const QString& text) {
    if (on) s += text;
  };
  clause(p.WarningTornado, "tornado warnings, ");
  clause(p.WarningSevere, "severe thunderstorm warnings, ");
  clause(p.WarningFlashFlood, "flash flood warnings, ");
  clause(p.WatchTornado, "tornado watches, ");
  clause(p.WatchSevere, "severe thunderstorm watches, ");
  clause(p.WatchFlashFlood, "flash flood watches, ");
  clause(p.SADbz, "storm intensities over " + QString::number(p.SADbzValue) + " dBZ, ");
  clause(p.SATVS, "tornado vortex signatures, ");
  clause(p.SAMeso, "mesocyclones, ");
  clause(p.SAPOH, "possibility of hail over " + QString::number(p.SAPOHValue) + "%, ");
  clause(p.SAHailSize, "hail size " + Number(p.SAHailSizeValue) + "\" or higher, ");
  clause(p.SAVIL, "vertically integrated liquid values over " + QString::number(p.SAVILValue) + ", ");
  clause(p.SACellTops, "cell tops over " + Number(p.SACellTopsValue) + "Kft, ");
  clause(p.MDTornadoWatch, "tornado watch MDs, ");
  clause(p.MDSevereWatch, "severe thunderstorm watch MDs, ");
  clause(p.MDSeverePotential, "severe potential MDs, ");
  clause(p.MDHeavyRain, "heavy rain MDs, ");
  clause(p.MDHeavySnow, "heavy snow MDs, ");
  clause(p.MDFreezingRain, "freezing rain MDs, ");
  clause(p.MDMixedPrecip, "mixed precip MDs, ");
  clause(p.OutlookHigh, "high risk outlooks, ");
  clause(p.OutlookModerate, "moderate risk outlooks, ");
  clause(p.OutlookSlight, "slight risk outlooks, ");
  clause(p.OutlookGeneral, "general thunderstorm outlooks, ");
  clause(p.ObsSky, SkyCoverName(p.ObsSkyValue) + " clouds, ");
  // The threshold is stored in knots, so the mph figure is converted for display and the exact
  // stored number follows in brackets.
  clause(p.ObsWindSpeed, "wind speeds in excess of " +
                             SettingsInput::FromNumber(Util::KnotsToMph(p.ObsWindSpeedValue), 7) + " mph (" +
                             QString::number(p.ObsWindSpeedValue) + " knots), ");
  // The stored value is a sector number from the editor's direction list, 45 degrees apart: 3 is
  // SE there and reads as 135 here.
  clause(p.ObsWindDirection,
         "wind directions from " + QString::number(static_cast<int>(p.ObsWindDirectionValue) * 45) + kOrdinal + ", ");
  clause(p.ObsTemp, "temperatures greater than " + QString::number(p.ObsTempValue) + kOrdinal + "F, ");
  clause(p.ObsDew, "dewpoints greater than " + QString::number(p.ObsDewValue) + kOrdinal + "F, ");
  clause(p.ObsPressure, "pressures lower than " + Number(p.ObsPressureValue) + "mb, ");
  // This last clause ends in a blank without a comma, because "within" follows it directly.
  clause(p.ObsWeather, WeatherName(p.ObsWeatherValue) + " weather observations ");
  s += "within " + QString::number(p.Range) + " miles of my location (" +
       QString::fromStdString(Util::FormatLatitude(p.Latitude)) + ", " +
       QString::fromStdString(Util::FormatLongitude(p.Longitude)) + ").";
  return s;
}

// ---- The dialog ----

SAPConfigForm::SAPConfigForm(Host host, QWidget* parent) : QDialog(parent), host_(std::move(host)) {
  // The check comes before Build, which already asks host_.SAP whether the file loaded in part.
  if (!host_.SAP || !host_.Config || !host_.Prompt)
    Platform::Raise(Platform::ObjectNotSet, "SAPConfigForm", "The dialog needs the perimeters, the configuration and a prompt");
  Build();
  // Build has to run first, as it creates both check boxes. Nothing is connected to their
  // toggling, so a change here reaches the manager only through Apply.
  soundAlarm_->setChecked(host_.SAP->SoundAlarm());
  autoCenter_->setChecked(host_.SAP->ZoomCenter());
  RefreshList();
}

SAPConfigForm::~SAPConfigForm() = default;

// Creates the controls from top to bottom and connects them. notListed_ stays null unless the
// perimeter file loaded in part, so its users must allow for that.
void SAPConfigForm::Build() {
  setObjectName("SAPConfigForm");
  setWindowTitle("Storm Alert Perimeter");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedWidth(420);
  auto* layout = new QVBoxLayout(this);
  auto* explanation = PlainLabel(
      "Storm Alert Perimeter allows you to customize specific alert thresholds for various storm data. If a storm "
      "crosses a threshold within a given distance of your location, Storm Alert Perimeter will notify you of its "
      "presence.");
  explanation->setObjectName("NameLabel(1)");
  explanation->setWordWrap(true);
  layout->addWidget(explanation);
  // After a perimeter file that did not load whole the list is short: the user is told before
  // an OK writes the file without the rest, and where the rest is kept.
  if (host_.SAP->LoadedInPart()) {
    notListed_ = PlainLabel(QString::fromStdString(
        PerimetersNotLoaded(host_.SAP->KeptAside(), "are not listed here", "OK and Apply write")));
    notListed_->setObjectName("NotListedLabel");
    notListed_->setWordWrap(true);
    layout->addWidget(notListed_);
  }

  auto* heading = PlainLabel("Select Perimeter:");
  heading->setObjectName("NameLabel(0)");
  layout->addWidget(heading);

  rows_ = new CheckedList({"SAPList", "SAPModifyButton", "SAPAddButton", "SAPRemoveButton"}, PerimeterIcon());
  layout->addWidget(rows_);
  // The list reports user actions through these four callbacks, which pass them to the handlers
  // below. Those do the work on the collection; the list itself only knows positions.
  rows_->OnTick = [this](int position, bool ticked) { SAPList_ItemCheck(position, ticked); };
  rows_->OnAdd = [this] { SAPAddButton_Click(); };
  rows_->OnModify = [this] { SAPModifyButton_Click(); };
  rows_->OnRemove = [this] { SAPRemoveButton_Click(); };

  soundAlarm_ = PageLayout::Named<QCheckBox>("SoundAlarmCheck", "Sound audible alarms on alert");
  autoCenter_ = PageLayout::Named<QCheckBox>("AutoCenterCheck", "Auto-center map on alert");
  layout->addWidget(soundAlarm_);
  layout->addWidget(autoCenter_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ok_ = PageLayout::Named<QPushButton>("OKButton", "&OK");
  ok_->setDefault(true);
  cancel_ = PageLayout::Named<QPushButton>("CancelButton", "&Cancel");
  apply_ = PageLayout::Named<QPushButton>("ApplyButton", "&Apply");
  for (QPushButton* b : {ok_, cancel_, apply_}) buttons->addWidget(b);
  layout->addLayout(buttons);
  // The dialog closes only after Apply succeeded. After a failed save it stays open, with the
  // perimeters and the ticks as the user left them.
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (Apply()) accept();
  });
  // Nothing is undone: the options alone are dropped.
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
}

// Passes the collection along with the member used as row text. The rows do not follow the
// perimeters by themselves, so this is called after an add, an edit or a removal.
void SAPConfigForm::RefreshList() { rows_->Fill(host_.SAP->PerimeterCollection().get(), &NBRSAP::Perimeter::Label); }

void SAPConfigForm::SAPList_ItemCheck(int position, bool ticked) {
  try {
    // The scans use the flag from this moment; the file waits for Apply.
    host_.SAP->PerimeterCollection()->Item(position)->IsActive = ticked;
  } catch (...) {
    ReportCaught("SAPConfigForm:SAPList_ItemCheck");
  }
}

// The editor works on the shared perimeter itself, not on a copy, so nothing has to be carried
// back after OK. ShowModal must have returned before Cancelled is read, since the editor sets it
// on closing.
bool SAPConfigForm::Edit(int position) {
  SAPPerimeterConfigForm editor(host_.Editor, this);
  editor.LoadPerimeter(host_.SAP->PerimeterCollection()->Item(position));
  host_.Prompt->ShowModal(editor);
  return editor.Cancelled;
}

// The new perimeter joins the collection before it is edited, because Edit finds it by position.
// It is the last one: with three present it becomes number 4, which is what Count then returns.
// The first refresh shows its row behind the editor, and the second shows its final name or takes
// the row away again.
void SAPConfigForm::SAPAddButton_Click() {
  try {
    auto& perimeters = *host_.SAP->PerimeterCollection();
    const auto added = perimeters.Add(std::make_shared<NBRSAP::Perimeter>());
    RefreshList();
    // A cancelled new perimeter is dropped, so no nameless perimeter at 0,0 is ever saved.
    if (Edit(perimeters.Count())) RemoveItem(perimeters, added);
    RefreshList();
  } catch (...) {
    ReportCaught("SAPConfigForm:SAPAddButton_Click");
  }
}

// Edit's result is not needed here: a cancelled editor has already put the old values back into
// the perimeter.
void SAPConfigForm::SAPModifyButton_Click() {
  try {
    const int position = rows_->SelectedPosition();
    if (position == 0) return;
    Edit(position);
    RefreshList();
  } catch (...) {
    ReportCaught("SAPConfigForm:SAPModifyButton_Click");
  }
}

// The perimeter leaves the shared collection at once and without a question, while the file keeps
// it until the next successful Apply.
void SAPConfigForm::SAPRemoveButton_Click() {
  try {
    const int position = rows_->SelectedPosition();
    if (position == 0) return;
    host_.SAP->PerimeterCollection()->Remove(position);
    RefreshList();
  } catch (...) {
    ReportCaught("SAPConfigForm:SAPRemoveButton_Click");
  }
}

// The options go to the manager before the file is written, so they stay changed there even when
// the save fails. The redraw is reached only after a successful save.
bool SAPConfigForm::Apply() {
  try {
    host_.SAP->SoundAlarm(soundAlarm_->isChecked());
    host_.SAP->ZoomCenter(autoCenter_->isChecked());
    if (!SaveToldIn(*host_.Prompt, this, windowTitle(),
                    [&] { return host_.SAP->Save(host_.Config->PerimeterFile()); }))
      return false;
  } catch (...) {
    // The file is replaced only by a complete save, so the old one stays.
    const Platform::Error error = Platform::AsError(std::current_exception(), "SAPConfigForm:Apply");
    ReportError("SAPConfigForm:Apply", error);
    host_.Prompt->ShowError(this, windowTitle(), QString::fromStdString(error.Description()));
    return false;
  }
  // The redraw has its own try block because the file is already written by now. A failure here is
  // reported, but the result stays true and OK still closes the dialog.
  try {
    if (host_.RefreshPerimeter) host_.RefreshPerimeter();
  } catch (...) {
    ReportCaught("SAPConfigForm:Apply");
  }
  return true;
}

}  // namespace NBRClient
