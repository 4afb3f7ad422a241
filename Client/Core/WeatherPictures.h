#pragma once
// The weather pictures of the program's Icons folder, shared by the observation card and the
// picture style of the station plots: by present weather, else by sky cover with night
// variants (overcast looks the same by night).
#include <string>

namespace NBRClient {

// The file name in Icons ("METAR_GRAPHIC_RAIN.BMP"), or empty when no picture fits: a weather
// code without one, or no weather (0 or 100) with a sky cover outside 0..4.
std::string WeatherPictureFile(int weather, int sky, bool day);

}  // namespace NBRClient
