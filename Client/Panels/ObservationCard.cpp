/*
 * Builds and fills the card for one surface station. The constructor lays out the labels once;
 * ShowObs then clears them, places the card, fills each field in its own guarded step and finally
 * shows the card. Static helpers turn raw values into texts and can be called without a card. The
 * station kept by ShowObs is what the forecast link later puts in its address, so the link belongs
 * to the station shown last. Sunrise and sunset are worked out before the picture, because the
 * picture depends on day or night.
 */
#include "ObservationCard.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <system_error>

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

#include "ClientContext.h"
#include "Convert.h"
#include "Math.h"
#include "PlainText.h"
#include "SummaryWindow.h"
#include "Util.h"
#include "WeatherPictures.h"

namespace NBRClient {
namespace {

using NBRSTManager::SkyType;
using NBRSTManager::WeatherType;

constexpr const char* kDegreesF = "\u00B0F";

// "##,###": whole feet with thousands separators.
std::string GroupedFeet(double feet) {
  std::string digits = std::to_string(std::llround(feet));
  // Works from the right so that the positions still to come are not shifted by a comma already
  // inserted. For 1234567 the commas go in at 4 and then at 1, giving "1,234,567"; for 950 the
  // start is 0 and the loop does not run.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

// Rounds to the nearest whole degree: 75 gives 23.9 and so 24, and 59 gives exactly 15. The
// division is done in floating point, as whole-number division would cut the fraction off before
// rounding.
int WholeCelsius(int fahrenheit) { return static_cast<int>(std::nearbyint((fahrenheit - 32) * 5.0 / 9.0)); }

}  // namespace

ObsDetail::ObsDetail() : CardFrame(Design{}) {
  IconImage = PlainLabel(this);
  IconImage->setFixedSize(50, 45);
  IconImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  MoveTo(IconImage, 240, 480);
  Temp = MakeLabel("", 1170, 405, 0, 0, 24);
  ObsTime = MakeLabel("", 1200, 315, 0, 0, 6.75);
  SetColor(ObsTime, Qt::black);
  Weather = MakeLabel("", 1200, 960, 1905, 195, 8.25, true);
  SetColor(Weather, QColor(0x80, 0x00, 0x80));
  // Adds one caption and value pair at the given height. The rows below are 225 twips apart, a
  // step ShowObs relies on when it moves the sunrise and sunset rows.
  const auto row = [this](QLabel*& caption, const char* text, QLabel*& value, double top) {
    caption = MakeLabel(text, 240, top, 0, 0, 8.25, true);
    value = MakeLabel("", 1200, top);
  };
  row(Label9, "Sky", Sky, 1260);
  row(Label5, "Wind", Wind, 1485);
  row(Label6, "Dewpoint", Dew, 1710);
  row(Label4, "Pressure", Pressure, 1935);
  row(Label8, "Visibility", Visibility, 2160);
  row(WaveHeightLabel, "Wave Ht", WaveHeight, 2385);
  row(SunriseLabel, "Sunrise", SunriseTime, 2610);
  row(SunsetLabel, "Sunset", SunsetTime, 2835);
  // The wave row starts hidden; ShowObs shows it only for stations that report waves.
  WaveHeightLabel->hide();
  WaveHeight->hide();
  ForecastLink = MakeLabel("5-Day Forecast", 2280, 2640, 735, 390);
  ForecastLink->setAlignment(Qt::AlignRight | Qt::AlignTop);
  QFont link = ForecastLink->font();
  link.setUnderline(true);
  ForecastLink->setFont(link);
  SetColor(ForecastLink, QColor(0x11, 0x11, 0xFF));
  ForecastLink->setCursor(Qt::PointingHandCursor);
  // Sends the link's mouse events through eventFilter. The link is left out of the HideOnClick
  // list below because a press on it has its own action.
  ForecastLink->installEventFilter(this);
  Station = MakeLabel("", 2565, 3240, 0, 0, 6.75, true);
  SetColor(Station, QColor(0xFF, 0xFF, 0x80));
  for (QLabel* label : {Temp, Weather, Sky, Wind, Dew, Pressure, Visibility, WaveHeight, SunriseTime, SunsetTime, Label9,
                        Label5, Label6, Label4, Label8, WaveHeightLabel, SunriseLabel, SunsetLabel, Station, ObsTime})
    HideOnClick(label);
  HideOnClick(IconImage);
}

std::string ObsDetail::PictureFor(WeatherType weather, SkyType sky, bool day) {
  const std::string file = WeatherPictureFile(static_cast<int>(weather), static_cast<int>(sky), day);
  // Combinations without a listed picture fall back to this one, so the result is never empty.
  return file.empty() ? "METAR_GRAPHIC_NR.BMP" : file;
}

std::filesystem::path ObsDetail::FindNoCase(const std::filesystem::path& folder, const std::string& name) {
  const auto lower = [](std::string text) {
    // The parameter is an unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for letters outside ASCII.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  };
  const std::string wanted = lower(name);
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an iterator already at its end, so a
  // missing folder returns an empty path like a missing file does.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (lower(entry.path().filename().string()) == wanted && entry.is_regular_file(error)) return entry.path();
  }
  return {};
}

std::string ObsDetail::WindText(std::int16_t knots, std::int16_t direction) {
  if (knots <= 0) return "Calm";
  // Miles per hour are cut, not rounded: 10 knots is about 11.5 mph and reads "11 mph".
  return "From " + Util::GetDirectionAbbrev(direction) + " at " +
         std::to_string(static_cast<long long>(std::trunc(Util::KnotsToMph(knots)))) + " mph";
}

std::string ObsDetail::DewText(std::int16_t temperature, std::int16_t dewpoint) {
  // Both values are Fahrenheit, and 0 counts as absent. For 75 and 59 the humidity is computed
  // from 24 and 15 whole degrees Celsius, so it carries the rounding of both.
  if (dewpoint == 0) return "--";
  // Without a temperature (0) there is no humidity to give.
  if (temperature == 0) return std::to_string(dewpoint) + kDegreesF;
  const auto humidity = Util::GetRelativeHumidity(static_cast<std::int16_t>(WholeCelsius(temperature)),
                                                  static_cast<std::int16_t>(WholeCelsius(dewpoint)));
  return std::to_string(dewpoint) + kDegreesF + " (" + std::to_string(humidity) + "% Humidity)";
}

std::string ObsDetail::VisibilityText(float visibility, double ceiling) {
  // The two parts are independent: an absent visibility with a ceiling of 2500 reads "-- (2,500 ft
  // Ceiling)".
  std::string text = visibility > 0 ? Platform::FromSingle(visibility) + " mi" : "--";
  if (ceiling > 0) text += " (" + GroupedFeet(ceiling) + " ft Ceiling)";
  return text;
}

QUrl ObsDetail::ForecastAddress() const {
  QUrl url = SummaryWindow::MakerPage(GetCardHost().WebSite, "/app/viewforecast.asp");
  // The station is percent-encoded so that a character such as & or # in it cannot end the
  // parameter. Tolerant mode keeps those escapes as they are instead of encoding their percent
  // signs again.
  url.setQuery("station=" + QUrl::toPercentEncoding(QString::fromStdString(station_)), QUrl::TolerantMode);
  return url;
}

void ObsDetail::ShowObs(const NBRSTManager::METAR& M) {
  // Every field starts empty, so that a failing step never shows the previous station's value.
  for (QLabel* label : {Temp, ObsTime, Weather, Sky, Wind, Dew, Pressure, Visibility, WaveHeight, SunriseTime,
                        SunsetTime, Station})
    label->clear();
  IconImage->clear();
  picture_.clear();
  station_.clear();
  Try([&] { PlaceCard(); });
  // Set outside the guarded steps, so the forecast link has its station even if a field below
  // cannot be filled.
  station_ = M.Station;
  Try([&] { SetText(Temp, M.Temperature == 0 ? std::string() : std::to_string(M.Temperature) + kDegreesF); });
  Try([&] { SetText(Station, M.Station); });
  Try([&] { SetText(ObsTime, "at " + Util::FormatLocalTime(M.ObsTime)); });
  const std::string weather = M.WeatherString();
  const bool noWeatherText = weather.empty();
  // With no weather text the line below the temperature is empty, so time and temperature move
  // down by 90 and 105 twips to fill the gap. Both positions are set on each call because the card
  // is reused.
  MoveTo(ObsTime, 1200, noWeatherText ? 405 : 315);
  MoveTo(Temp, 1170, noWeatherText ? 510 : 405);
  Try([&] {
    QFont font = Weather->font();
    // Long weather texts drop bold to take less room. The length is counted after conversion to
    // QString, so a multi-byte character is not counted by its bytes. A text of 11 characters is
    // bold, one of 12 is not.
    font.setBold(QString::fromStdString(weather).size() <= 11);
    Weather->setFont(font);
    SetText(Weather, weather);
  });
  Try([&] { SetText(Sky, M.SkyString()); });
  Try([&] { SetText(Wind, WindText(M.WindSpeed, M.WindDirection)); });
  Try([&] { SetText(Dew, DewText(M.Temperature, M.Dewpoint)); });
  Try([&] {
    // Written as a negated comparison so that a pressure that is not a number is caught along with
    // zero and negative ones. The return leaves only this step, not ShowObs.
    if (!(M.Pressure > 0)) {
      SetText(Pressure, "--");
      return;
    }
    const char* tendency = M.PressureChange == 0 ? " (Steady)" : M.PressureChange < 0 ? " (Falling)" : " (Rising)";
    SetText(Pressure, Util::FormatPressure(M.Pressure) + tendency);
  });
  Try([&] { SetText(Visibility, VisibilityText(M.Visibility, M.Ceiling)); });
  const bool waves = M.WaveHeight > 0;
  WaveHeightLabel->setVisible(waves);
  WaveHeight->setVisible(waves);
  if (waves) SetText(WaveHeight, Platform::FromSingle(M.WaveHeight) + " ft");
  // Without waves the sun rows move up into the free wave row: sunrise to 2385 and sunset to 2610,
  // instead of 2610 and 2835. Label positions are in pixels, so x is multiplied back to twips for
  // MoveTo.
  const double sunriseTop = waves ? 2610 : 2385;
  for (QLabel* label : {SunriseLabel, SunriseTime}) MoveTo(label, label->x() * kCardTwipsPerPixel, sunriseTop);
  for (QLabel* label : {SunsetLabel, SunsetTime}) MoveTo(label, label->x() * kCardTwipsPerPixel, sunriseTop + 225);
  // Day is the default, kept when the sun times cannot be worked out.
  bool day = true;
  Try([&] {
    // value() throws when the longitude is not a number. That ends the step before either time is
    // set, so both labels stay empty.
    const double longitude = M.NumericLongitude().value();
    const Platform::Date rise = Math::SunRise(M.Latitude, longitude);
    const Platform::Date set = Math::SunSet(M.Latitude, longitude);
    SetText(SunriseTime, Util::FormatTime(rise));
    SetText(SunsetTime, Util::FormatTime(set));
    const Platform::Date now = ClientContext::Instance().Clock().LocalNow();
    day = now >= rise && now < set;
  });
  Try([&] {
    // The name is stored before the file is looked up, so PictureName gives it even when no such
    // file exists and the icon stays blank.
    picture_ = PictureFor(M.Weather, M.Sky, day);
    const std::filesystem::path file = FindNoCase(GetCardHost().ProgramFolder / "Icons", picture_);
    QPixmap picture;
    if (!file.empty() && picture.load(QString::fromStdString(file.string()))) IconImage->setPixmap(picture);
  });
  FinishShow();
}

void ObsDetail::ForecastLink_Click() { SummaryWindow::OpenLink(ForecastAddress(), GetCardHost().OpenURL); }

bool ObsDetail::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ForecastLink && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    ForecastLink_Click();
    // Returning true ends the handling here, so the press does not also reach the card's own
    // filter.
    return true;
  }
  return CardFrame::eventFilter(watched, event);
}

}  // namespace NBRClient
