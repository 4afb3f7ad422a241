/*
 * Gives labels for an observation's sky and weather codes, and turns a longitude text into a
 * number. The labels are worked out on each call from the stored code. The longitude is converted
 * once, in the constructor, which keeps the text in every case and sets number_ only for a finite
 * result; NumericLongitude then just reads what was stored.
 */
#include "METAR.h"

#include <cmath>
#include <utility>

#include "Convert.h"
#include "Error.h"
#include "FeedElement.h"

namespace NBRSTManager {

std::string METAR::SkyString() const {
  switch (Sky) {
    case SkyType::Clear: return "Clear";
    case SkyType::Few: return "Few Clouds";
    case SkyType::Scattered: return "Scattered Clouds";
    case SkyType::Broken: return "Broken Clouds";
    case SkyType::Overcast: return "Overcast";
    case SkyType::NotReported: return "Not Reported";
  }
  // A value with no enumerator gives an empty text, which differs from the "Not Reported" of a
  // known code.
  return {};
}

std::string METAR::WeatherString() const {
  switch (Weather) {
    case WeatherType::NoneReported: return {};
    case WeatherType::Smoke: return "Smoke";
    case WeatherType::Haze: return "Haze";
    case WeatherType::FogLight: return "Light Fog";
    case WeatherType::Lightning: return "Lightning visible";
    case WeatherType::PrecipNear: return "Precipitation within sight";
    case WeatherType::Thunder: return "Thunderstorm in vicinity";
    case WeatherType::Squall: return "Squall Line";
    case WeatherType::Funnel: return "Funnel cloud";
    case WeatherType::Duststorm: return "Duststorm or Sandstorm";
    case WeatherType::Fog: return "Fog";
    case WeatherType::ContinuousDrizzleModerate: return "Drizzle";
    case WeatherType::ContinuousRainLight: return "Light Rain";
    case WeatherType::ContinuousRainModerate: return "Rain";
    case WeatherType::ContinuousRainHeavy: return "Heavy Rain";
    case WeatherType::FreezingRainLight: return "Freezing Rain";
    case WeatherType::FreezingRainHeavy: return "Heavy Freezing Rain";
    case WeatherType::ContinuousSnowLight: return "Light Snow";
    case WeatherType::ContinuousSnowModerate: return "Snow";
    case WeatherType::ContinuousSnowHeavy: return "Heavy Snow";
    case WeatherType::ShowerRainLight: return "Light Rain Shower";
    case WeatherType::ShowerRainViolent: return "Violent Rain Shower";
    case WeatherType::ShowerSnow: return "Snow Shower";
    case WeatherType::ShowerHail: return "Hail Storm";
    case WeatherType::ThunderstormRain: return "Thunderstorm";
    case WeatherType::ThunderstormHail: return "Thunderstorm with Hail";
    case WeatherType::ThunderstormRainHeavy: return "Heavy Thunderstorm";
    case WeatherType::ThunderstormHailHeavy: return "Heavy Thunderstorm with Hail";
    case WeatherType::Other: return "Other Weather";
  }
  // A code with no enumerator, such as 11, gives the same empty text as NoneReported, so the label
  // alone cannot tell the two apart.
  return {};
}

LongitudeText::LongitudeText(std::string text) : text_(std::move(text)) {
  // Reads text_, not the parameter, whose content has been moved away by now.
  if (const auto plain = FeedElement::PlainDecimal(text_)) {  // the usual "-97.45", read once
    number_ = *plain;
    return;
  }
  // Text refused here leaves number_ empty without the cost of an exception.
  if (!Platform::IsNumeric(text_)) return;
  try {
    const double value = Platform::ToDouble(text_);
    // An infinity or NaN counts as no number, so callers that find a value can compare and
    // calculate with it.
    if (std::isfinite(value)) number_ = value;
  } catch (const Platform::Error&) {
  }
}

}  // namespace NBRSTManager
