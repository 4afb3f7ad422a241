/*
 * Turns a Perimeter into indented XML text and a parsed element back into a Perimeter. The table
 * kFields drives both directions, so a row there makes a switch and its threshold both written and
 * read. Reading goes through Child, Converted and Within, which raise on a missing element, an
 * unconvertible text or a value out of bounds. Read then puts the perimeter's label in front of
 * that error's description.
 */
#include "PerimeterFile.h"

#include <string_view>

#include "Convert.h"
#include "Error.h"

namespace NBRSAP::PerimeterFile {

namespace {

using Platform::XmlNode;

constexpr const char* kEol = "\r\n";

// Depth counts levels of two blanks, so depth 3 indents by six.
void Line(std::string& out, int depth, const std::string& text) {
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += text;
  out += kEol;
}

// Only the text is escaped; the name goes in as it stands, so it must already be a valid element
// name.
std::string Element(const char* name, const std::string& text) {
  return std::string("<") + name + ">" + Platform::XmlEscapeText(text) + "</" + name + ">";
}

// Tabs and line breaks as character references, so the reader's attribute-value
// normalisation does not turn them into blanks.
std::string LabelAttribute(const std::string& label) {
  std::string out;
  // Escaping runs first. The other way round, the ampersand of an added "&#9;" would itself be
  // escaped and the tab would come back as literal text.
  for (const char c : Platform::XmlEscapeAttribute(label)) {
    if (c == '\t') out += "&#9;";
    else if (c == '\n') out += "&#10;";
    else if (c == '\r') out += "&#13;";
    else out += c;
  }
  return out;
}

// One alert switch: its group and element, and the threshold held in the element's
// attribute `value`, if it has one. Rows in the order they are written.
struct Field {
  const char* group;
  const char* name;
  // A pointer to member, so one row serves any perimeter: p.*on reads the switch and the same
  // expression assigns it.
  bool Perimeter::*on;
  // A row sets at most one of whole and real. With both null the element has no `value` attribute,
  // and Read does not look for one.
  std::int16_t Perimeter::*whole = nullptr;
  double Perimeter::*real = nullptr;
};

using P = Perimeter;
// Rows of one group must stay together. Write opens a group whenever the name changes, so a split
// group would be written as two elements, while Read looks up each switch in the first element of
// that name and would find some missing.
const Field kFields[] = {
    {"warning", "tornado", &P::WarningTornado},
    {"warning", "severe", &P::WarningSevere},
    {"warning", "flashflood", &P::WarningFlashFlood},
    {"watch", "tornado", &P::WatchTornado},
    {"watch", "severe", &P::WatchSevere},
    {"watch", "flashflood", &P::WatchFlashFlood},
    {"mesoscalediscussion", "tornadowatch", &P::MDTornadoWatch},
    {"mesoscalediscussion", "severewatch", &P::MDSevereWatch},
    {"mesoscalediscussion", "severepotential", &P::MDSeverePotential},
    {"mesoscalediscussion", "heavyrain", &P::MDHeavyRain},
    {"mesoscalediscussion", "heavysnow", &P::MDHeavySnow},
    {"mesoscalediscussion", "freezingrain", &P::MDFreezingRain},
    {"mesoscalediscussion", "mixedprecip", &P::MDMixedPrecip},
    {"convectiveoutlook", "high", &P::OutlookHigh},
    {"convectiveoutlook", "moderate", &P::OutlookModerate},
    {"convectiveoutlook", "slight", &P::OutlookSlight},
    {"convectiveoutlook", "general", &P::OutlookGeneral},
    {"stormattributes", "dbz", &P::SADbz, &P::SADbzValue},
    {"stormattributes", "tvs", &P::SATVS},
    {"stormattributes", "meso", &P::SAMeso},
    {"stormattributes", "poh", &P::SAPOH, &P::SAPOHValue},
    {"stormattributes", "hailsize", &P::SAHailSize, nullptr, &P::SAHailSizeValue},
    {"stormattributes", "vil", &P::SAVIL, &P::SAVILValue},
    {"stormattributes", "tops", &P::SACellTops, nullptr, &P::SACellTopsValue},
    {"metar", "sky", &P::ObsSky, &P::ObsSkyValue},
    {"metar", "windspeed", &P::ObsWindSpeed, &P::ObsWindSpeedValue},
    {"metar", "winddirection", &P::ObsWindDirection, &P::ObsWindDirectionValue},
    {"metar", "temp", &P::ObsTemp, &P::ObsTempValue},
    {"metar", "dew", &P::ObsDew, &P::ObsDewValue},
    {"metar", "pressure", &P::ObsPressure, nullptr, &P::ObsPressureValue},
    {"metar", "weather", &P::ObsWeather, &P::ObsWeatherValue},
};

// Runs a conversion and names the element and its text when the text does not fit.
template <typename Convert>
auto Converted(const std::string& where, const std::string& text, Convert convert) {
  try {
    return convert(text);
  } catch (const Platform::Error& e) {
    // Keeps the error's number and source, so callers can still tell the kinds apart, and extends
    // only the description, for example with: in stormattributes/dbz ("abc").
    throw Platform::Error(e.Number(), e.Source(), e.Description() + " in " + where + " (\"" + text + "\")");
  }
}

// A centre off the globe or a negative range is no perimeter: it can never be drawn nor
// alert, and taking it would write it back as if it were the user's.
template <typename Number>
Number Within(const std::string& where, const std::string& text, Number value, double low, double high,
              const char* bounds) {
  // Written as a negated "inside" test so that NaN is refused too: both comparisons are false for
  // it. Both bounds are themselves allowed.
  if (!(value >= low && value <= high))
    Platform::Raise(Platform::InvalidArgument, "PerimeterFile",
                    "Value out of range in " + where + " (\"" + text + "\"): " + bounds);
  return value;
}

}  // namespace

// Never returns an empty node, so lookups can be nested, as Read does for group and switch,
// without a test at each step.
XmlNode Child(const XmlNode& parent, const char* name) {
  XmlNode child = parent.FirstChild(name);
  if (!child)
    Platform::Raise(Platform::ObjectNotSet, "PerimeterFile",
                    std::string("Element \"") + name + "\" is missing");
  return child;
}

// `where` serves only the error text; it plays no part in finding the element.
bool ReadSwitch(const XmlNode& element, const std::string& where) {
  return Converted(where, element.Text(), [](const std::string& t) { return Platform::ToBoolean(t); });
}

void Write(const Perimeter& p, std::string& out) {
  Line(out, 1, "<perimeter label=\"" + LabelAttribute(p.Label) + "\" active=\"" +
                   Platform::FromBoolean(p.IsActive) + "\">");
  Line(out, 2, "<origin>");
  Line(out, 3, Element("latitude", Platform::FromDouble(p.Latitude)));
  Line(out, 3, Element("longitude", Platform::FromDouble(p.Longitude)));
  Line(out, 2, "</origin>");
  Line(out, 2, Element("range", Platform::FromInteger(p.Range)));
  // The group element now open, null before the first row.
  const char* open = nullptr;
  for (const Field& f : kFields) {
    // Compares the characters, not the pointers, since equal literals need not share an address.
    // From warning/flashflood to watch/tornado this closes warning and opens watch.
    if (!open || std::string_view(open) != f.group) {
      if (open) Line(out, 2, std::string("</") + open + ">");
      open = f.group;
      Line(out, 2, std::string("<") + open + ">");
    }
    // Carries its own leading blank, so a row without a threshold gives <tvs> and one with a
    // threshold gives <dbz value="50">.
    std::string attribute;
    if (f.whole) attribute = " value=\"" + Platform::FromInteger(p.*f.whole) + "\"";
    if (f.real) attribute = " value=\"" + Platform::FromDouble(p.*f.real) + "\"";
    Line(out, 3, std::string("<") + f.name + attribute + ">" + Platform::FromBoolean(p.*f.on) + "</" + f.name + ">");
  }
  // The loop closes a group only when the next one starts, so the last is closed here. The table
  // is not empty, so `open` is set.
  Line(out, 2, std::string("</") + open + ">");
  Line(out, 1, "</perimeter>");
}

std::shared_ptr<Perimeter> Read(const XmlNode& element) {
  auto p = std::make_shared<Perimeter>();
  // Read before the try block because the handler below names the perimeter by it. The default
  // stands in only for an absent attribute; an empty label stays empty.
  p->Label = element.Attribute("label").value_or("Unlabeled perimeter");
  try {
    const auto active = element.Attribute("active");
    if (!active) Platform::Raise(Platform::InvalidUseOfNull, "PerimeterFile", "Attribute \"active\" is missing");
    p->IsActive = Converted("perimeter/@active", *active, [](const std::string& t) { return Platform::ToBoolean(t); });

    // All texts are fetched before any is converted, so a missing element is reported ahead of a
    // bad number.
    const XmlNode origin = Child(element, "origin");
    const std::string latitude = Child(origin, "latitude").Text();
    const std::string longitude = Child(origin, "longitude").Text();
    const std::string range = Child(element, "range").Text();
    const auto real = [](const std::string& t) { return Platform::ToDouble(t); };
    // Conversion comes first, then the bounds, so a text that is no number and a number off the
    // globe give different errors.
    p->Latitude = Within("origin/latitude", latitude, Converted("origin/latitude", latitude, real), -90, 90,
                         "a latitude lies from -90 to 90");
    p->Longitude = Within("origin/longitude", longitude, Converted("origin/longitude", longitude, real), -180, 360,
                          "a longitude lies from -180 to 180, or from 0 to 360 east");
    // Written east-positive from 0 to 360 (263 for 97 degrees west): the same place.
    if (p->Longitude > 180) p->Longitude -= 360;
    // Zero is accepted; a negative range raises.
    p->Range = Within("range", range, Converted("range", range, [](const std::string& t) { return Platform::ToInteger(t); }),
                      0, 32767, "a range is 0 miles or more");

    // Elements are looked up by name, so their order in the file does not matter, but each row's
    // element must be there, even for a switch that is off.
    for (const Field& f : kFields) {
      const std::string where = std::string(f.group) + "/" + f.name;
      const XmlNode node = Child(Child(element, f.group), f.name);
      (*p).*f.on = ReadSwitch(node, where);
      if (!f.whole && !f.real) continue;
      // The threshold is required even when the switch is off, so a user's value survives while
      // its alert is disabled. Thresholds are converted but not checked against bounds.
      const auto value = node.Attribute("value");
      if (!value)
        Platform::Raise(Platform::InvalidUseOfNull, "PerimeterFile", "Attribute \"value\" is missing in " + where);
      if (f.whole) (*p).*f.whole = Converted(where, *value, [](const std::string& t) { return Platform::ToInteger(t); });
      if (f.real) (*p).*f.real = Converted(where, *value, [](const std::string& t) { return Platform::ToDouble(t); });
    }
  } catch (const Platform::Error& e) {
    // The user finds the perimeter by its name.
    throw Platform::Error(e.Number(), e.Source(), "Perimeter \"" + p->Label + "\": " + e.Description());
  }
  // The distance, direction and its description still hold their defaults here; the scans fill
  // them.
  return p;
}

}  // namespace NBRSAP::PerimeterFile
