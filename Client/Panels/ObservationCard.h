#pragma once
// The observation card: a surface station's weather picture, temperature, observation time,
// present weather, sky, wind, dew point with humidity, pressure with its tendency,
// visibility with ceiling, waves, today's sunrise and sunset, and a link to its forecast.
#include <filesystem>
#include <string>

#include <QUrl>

#include "CardFrame.h"
#include "METAR.h"

namespace NBRClient {

class ObsDetail : public CardFrame {
  Q_OBJECT

 public:
  ObsDetail();

  // Fills the card from the observation and shows it at the position the caller set.
  void ShowObs(const NBRSTManager::METAR& M);
  void ForecastLink_Click();

  // ---- Controls ----
  QLabel* IconImage = nullptr;
  QLabel* Temp = nullptr;
  QLabel* ObsTime = nullptr;
  QLabel* Weather = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* Sky = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Wind = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Dew = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Pressure = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Visibility = nullptr;
  QLabel* WaveHeightLabel = nullptr;
  QLabel* WaveHeight = nullptr;
  QLabel* SunriseLabel = nullptr;
  QLabel* SunriseTime = nullptr;
  QLabel* SunsetLabel = nullptr;
  QLabel* SunsetTime = nullptr;
  QLabel* ForecastLink = nullptr;
  QLabel* Station = nullptr;

  // The picture file shown (its name as listed for the weather; empty for none).
  const std::string& PictureName() const { return picture_; }
  // The forecast page of the station shown last.
  QUrl ForecastAddress() const;

  // The picture for present weather, else for the sky by day or night.
  static std::string PictureFor(NBRSTManager::WeatherType weather, NBRSTManager::SkyType sky, bool day);
  // A file of `folder` named `name` whatever the case of its letters; empty when none.
  static std::filesystem::path FindNoCase(const std::filesystem::path& folder, const std::string& name);
  static std::string WindText(std::int16_t knots, std::int16_t direction);
  static std::string DewText(std::int16_t temperature, std::int16_t dewpoint);
  static std::string VisibilityText(float visibility, double ceiling);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string station_;
  std::string picture_;
};

}  // namespace NBRClient
