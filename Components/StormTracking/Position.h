#pragma once
#include <cstdint>
#include <string>

#include "DateTime.h"

namespace NBRSTManager {

// The last reported position of one user of the position-tracking feed.
struct Position {
  std::string Frequencies;
  std::string IconURL;
  std::string MSNChatID;
  std::string WebcamURL;
  std::string Email;
  std::string WebsiteURL;
  std::string GroupCode;
  std::string Index;
  Platform::Date ReportDate = 0;
  std::int16_t Icon = 0;  // 0..24 built-in icons, -1 the picture at IconURL
  std::string Comment;
  std::string Label;  // call sign
  std::int16_t Direction = 0;
  double Longitude = 0;
  double Latitude = 0;
  std::string ID;
};

}  // namespace NBRSTManager
