/*
 * Picks a picture's file name from a present weather code or, when there is no weather to show,
 * from the sky cover and the time of day.
 */
#include "WeatherPictures.h"

#include <vector>
#include <utility>

namespace NBRClient {

std::string WeatherPictureFile(int weather, int sky, bool day) {
  if (weather != 0 && weather != 100) {
    static const std::pair<std::vector<int>, const char*> pictures[] = {
        {{4, 5, 10, 31, 45}, "FOG"},            {{13, 17}, "THUNDER"}, {{16, 53, 61, 63, 65, 80}, "RAIN"},
        {{18, 82, 89, 95, 96}, "THUNDER_RAIN"}, {{19}, "FUNNEL"},      {{66, 67}, "MIXED"},
        {{71, 73, 75, 85}, "SNOW"},             {{97, 99}, "THUNDER_HEAVY"}};
    for (const auto& [codes, name] : pictures)
      for (const int code : codes)
        if (code == weather) return std::string("METAR_GRAPHIC_") + name + ".BMP";
    // A weather code without a picture ends here; the sky cover is not used in its place.
    return "";
  }
  static const char* const covers[] = {"CLR", "FEW", "SCT", "BKN", "OVC"};
  if (sky < 0 || sky > 4) return "";
  // Sky 1 by night gives METAR_GRAPHIC_FEW_NGT.BMP.
  const bool night = !day && sky != 4;
  return std::string("METAR_GRAPHIC_") + covers[sky] + (night ? "_NGT" : "") + ".BMP";
}

}  // namespace NBRClient
