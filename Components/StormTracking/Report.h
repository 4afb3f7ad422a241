#pragma once
#include <string>

namespace NBRSTManager {

// One reported severe-weather event.
struct Report {
  std::string ID;  // the loader leaves it empty
  std::string Index;
  std::string ReportType;  // "Tornado", "Hail", "Wind", ...
  std::string Comment;
  double Longitude = 0;
  double Latitude = 0;
  std::string State;
  std::string County;
  std::string Location;
  std::string Measure;     // as the feed writes it
  std::string ReportTime;  // as the feed writes it
};

}  // namespace NBRSTManager
