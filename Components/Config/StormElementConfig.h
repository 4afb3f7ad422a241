#pragma once
// The drawing style of one kind of storm element: colour, outline, fill opacity, blinking,
// the texts shown beside it and the alert sound of that kind.
#include <cstdint>
#include <string>

#include "StormElement.h"

namespace NBRConfig {

struct StormElementConfig {
  std::int16_t Transparency = 0;  // fill opacity in percent; 0 outline only, 100 solid
  StormElement ElementType = StormElement::Unknown;  // held in memory only
  bool ShowEffectiveTime = false;
  bool ShowLabel = false;
  std::string AlertSound;  // wave file played on an alert for this kind; empty for none
  bool ShowTimeExpires = false;
  bool ShowSpeed = false;
  bool ShowDirection = false;
  bool ShowIcon = false;
  std::int16_t BlinkRate = 0;  // milliseconds
  bool Blink = false;
  std::int16_t BorderWidth = 0;  // pixels
  std::int32_t Color = 0;        // colour number as files store it, red in the low byte
  std::int16_t Icon = 0;

  // The style's thirteen field lines, unindented; the section wraps them in an element
  // named after the kind.
  std::string ToXML() const;
};

}  // namespace NBRConfig
