/*
 * Fills an STConfig from the stconfig element, with one reader function per product section.
 * ReadSTConfig goes through the six sections in a fixed order; each reads its common header first,
 * then its styles, filter or scales through the shared helpers. Values go straight into the
 * objects the config already holds, so an error part way leaves the earlier fields changed and the
 * later ones as they were. Reading twice into the same config adds its list items and colour steps
 * a second time.
 */
#include "STConfigReader.h"

#include <initializer_list>
#include <span>
#include <utility>

#include "SettingsReader.h"

namespace NBRConfig {

namespace R = SettingsReader;
using Platform::XmlNode;
using Resolve = std::function<std::string(std::string_view)>;

namespace {

// The style fields each kind reads back, in reading order.
constexpr std::string_view kWarningFields[] = {
    "icon", "color", "borderwidth", "blink", "blinkrate", "showlabel",
    "showicon", "showdirection", "showspeed", "showtimeexpires", "transparency", "alertsound"};
// A watch reads its effective time where a warning reads its expiry time. The icon, direction and
// speed switches are not read for it, so those members keep what they held.
constexpr std::string_view kWatchFields[] = {
    "icon", "color", "borderwidth", "blink", "blinkrate", "showlabel", "showeffectivetime", "transparency", "alertsound"};
// The watch fields without the icon. Discussions and outlooks share this table, so a change
// reaches both.
constexpr std::string_view kAreaFields[] = {
    "color", "borderwidth", "blink", "blinkrate", "showlabel", "showeffectivetime", "transparency", "alertsound"};
// For the tvs, meso and hail markers. A listed field that is missing from the file raises error
// 91; one that is not listed, such as color, may be absent.
constexpr std::string_view kCellFields[] = {"icon", "blink", "blinkrate", "showicon", "alertsound"};

// Picks the member and its conversion by element name. A name without a branch is passed over
// silently, so a name added to a table above needs a branch here too. The conversion runs before
// the assignment: text 500 for blinkrate sets BlinkRate to 500, while text that is no number
// raises error 13 and leaves the old value.
void ReadStyleField(StormElementConfig& s, const XmlNode& e, std::string_view field, const Resolve& resolve) {
  if (field == "icon") s.Icon = R::Integer(e, field);
  else if (field == "color") s.Color = R::Long(e, field);
  else if (field == "transparency") s.Transparency = R::Integer(e, field);
  else if (field == "borderwidth") s.BorderWidth = R::Integer(e, field);
  else if (field == "blink") s.Blink = R::Boolean(e, field);
  else if (field == "blinkrate") s.BlinkRate = R::Integer(e, field);
  else if (field == "showicon") s.ShowIcon = R::Boolean(e, field);
  else if (field == "showdirection") s.ShowDirection = R::Boolean(e, field);
  else if (field == "showspeed") s.ShowSpeed = R::Boolean(e, field);
  else if (field == "showeffectivetime") s.ShowEffectiveTime = R::Boolean(e, field);
  else if (field == "showtimeexpires") s.ShowTimeExpires = R::Boolean(e, field);
  else if (field == "showlabel") s.ShowLabel = R::Boolean(e, field);
  else if (field == "alertsound") s.AlertSound = resolve(R::Text(e, field));
}

// The element and the style object are both looked up before the first field, so if either is
// missing error 91 is raised with this style untouched.
void ReadStyle(const XmlNode& section, std::string_view name, const std::shared_ptr<StormElementConfig>& style,
               std::span<const std::string_view> fields, const Resolve& resolve) {
  const XmlNode e = R::Child(section, name);
  StormElementConfig& s = R::Need(style, name);
  for (std::string_view field : fields) ReadStyleField(s, e, field, resolve);
}

using NamedStyle = std::pair<std::string_view, const std::shared_ptr<StormElementConfig>*>;

// The list holds pointers to the section's own shared_ptr members, so no ownership is copied; the
// members have to stay alive for the call. List order decides which style's error is met first.
void ReadStyles(const XmlNode& e, std::initializer_list<NamedStyle> styles,
                std::span<const std::string_view> fields, const Resolve& resolve) {
  for (const auto& [name, style] : styles) ReadStyle(e, name, *style, fields, resolve);
}

// Warnings and watches take the interval before the update time; the other products the
// other way round.
enum class HeaderOrder { IntervalFirst, DateFirst };

// The switch, address, update time and interval every product section starts with.
template <typename Section>
void ReadProductHeader(const XmlNode& e, Section& s, HeaderOrder order) {
  // The storm-attribute and observation sections declare these four members themselves, without
  // AreaProductConfig as a base, so the function takes the section type as a template parameter.
  s.Checked = R::BooleanAttribute(e, "checked");
  s.URL = R::Text(e, "url");
  // Fields are found by name, so the order makes no difference to a good file. It shows when both
  // values are bad: a warning then reports downloadinterval, an outlook lastupdated.
  if (order == HeaderOrder::IntervalFirst) {
    s.DownloadInterval = R::Integer(e, "downloadinterval");
    s.LastUpdated = R::Date(e, "lastupdated");
  } else {
    s.LastUpdated = R::Date(e, "lastupdated");
    s.DownloadInterval = R::Integer(e, "downloadinterval");
  }
}

// Action and Country are replaced, while the three lists grow.
void ReadFilter(const XmlNode& e, const std::shared_ptr<Filter>& filter) {
  Filter& f = R::Need(filter, "filter");
  // The number is stored unchecked.
  f.Action = static_cast<FilterAction>(R::LongAttribute(e, "action"));
  f.Country = R::Text(e, "country");
  // Builds the callback that adds each item's text to a list. It keeps a reference to the filter's
  // own member, which outlives the ForEachItem call. Need runs once per item, so a null list
  // raises error 91 only when there is an item to add.
  const auto appendTo = [](const std::shared_ptr<StringCollection>& list, std::string_view name) {
    return [&list, name](const std::string& text) { R::Need(list, name).Add(std::make_shared<std::string>(text)); };
  };
  // Each of the three list elements has to be present, even if empty, or Child raises error 91.
  // With TX already in the state list, a file holding KS and OK leaves TX, KS, OK.
  R::ForEachItem(R::Child(e, "regioncollection"), appendTo(f.RegionCollection, "RegionCollection"));
  R::ForEachItem(R::Child(e, "statecollection"), appendTo(f.StateCollection, "StateCollection"));
  R::ForEachItem(R::Child(e, "stationcollection"), appendTo(f.StationCollection, "StationCollection"));
}

// Adds one step per child element, in document order. The caller supplies the type, because the
// file does not store it with the step.
void ReadScale(const XmlNode& e, std::string_view name, LevelType type,
               const std::shared_ptr<ColorLevelCollection>& scale) {
  R::ForEachItemElement(R::Child(e, name), [&](const XmlNode& item) {
    auto step = std::make_shared<ColorLevel>();
    step->LevelType = type;
    // Both attributes are converted before the step joins the scale, so a bad third item leaves
    // two complete steps added and no half-filled one.
    step->Value = R::IntegerAttribute(item, "value");
    step->Color = R::LongAttribute(item, "color");
    R::Need(scale, name).Add(step);
  });
}

void ReadWarnings(const XmlNode& e, WarningConfig& s, const Resolve& resolve) {
  ReadProductHeader(e, s, HeaderOrder::IntervalFirst);
  ReadStyles(e, {{"tornado", &s.Tornado}, {"severe", &s.Severe}, {"flashflood", &s.FlashFlood}}, kWarningFields,
             resolve);
}

// Uses the same three style names as the warnings, but with the watch fields.
void ReadWatches(const XmlNode& e, WatchConfig& s, const Resolve& resolve) {
  ReadProductHeader(e, s, HeaderOrder::IntervalFirst);
  ReadStyles(e, {{"tornado", &s.Tornado}, {"severe", &s.Severe}, {"flashflood", &s.FlashFlood}}, kWatchFields,
             resolve);
}

// These names must match the ones MDConfig::ToXML writes; a style missing from the file raises
// error 91.
void ReadDiscussions(const XmlNode& e, MDConfig& s, const Resolve& resolve) {
  ReadProductHeader(e, s, HeaderOrder::DateFirst);
  ReadStyles(e,
             {{"tornadowatch", &s.TornadoWatch}, {"severewatch", &s.SevereWatch},
              {"severepotential", &s.SeverePotential}, {"heavyrain", &s.HeavyRain}, {"heavysnow", &s.HeavySnow},
              {"freezingrain", &s.FreezingRain}, {"mixedprecip", &s.MixedPrecip}, {"other", &s.Other}},
             kAreaFields, resolve);
}

void ReadOutlooks(const XmlNode& e, OutlookConfig& s, const Resolve& resolve) {
  ReadProductHeader(e, s, HeaderOrder::DateFirst);
  // Read from general to high, though written from high to general.
  ReadStyles(e,
             {{"general", &s.GeneralRisk}, {"slight", &s.SlightRisk}, {"moderate", &s.ModerateRisk},
              {"high", &s.HighRisk}},
             kAreaFields, resolve);
}

// The centroid has a type of its own, so its fields are read one by one here instead of through a
// style table.
void ReadStormAttributes(const XmlNode& e, StormAttributesConfig& s, const Resolve& resolve) {
  ReadProductHeader(e, s, HeaderOrder::DateFirst);
  ReadFilter(R::Child(e, "filter"), s.ViewFilter);
  const XmlNode c = R::Child(e, "centroid");
  CentroidConfig& centroid = R::Need(s.CentroidConfig, "centroid");
  centroid.ShowCellID = R::Boolean(c, "showcellid");
  centroid.ShowCentroid = R::Boolean(c, "showcentroid");
  centroid.ShowTrack = R::Boolean(c, "showtrack");
  centroid.Color = R::Long(c, "color");
  centroid.LineWidth = R::Integer(c, "linewidth");
  centroid.Blink = R::Boolean(c, "blink");
  centroid.BlinkRate = R::Integer(c, "blinkrate");
  // The centroid does not pass through ReadStyleField, so its sound path needs its own resolve
  // call.
  centroid.AlertSound = resolve(R::Text(c, "alertsound"));
  // Five fields are taken back for each marker, although StormElementConfig::ToXML writes
  // thirteen; the other eight keep what the style held.
  ReadStyles(e, {{"tvs", &s.TVSConfig}, {"meso", &s.MesoConfig}, {"hail", &s.HailConfig}}, kCellFields, resolve);
}

void ReadObservations(const XmlNode& e, METARConfig& s, const Resolve& resolve) {
  ReadProductHeader(e, s, HeaderOrder::DateFirst);
  s.ShowLabel = R::Boolean(e, "showlabel");
  s.ShowSky = R::Boolean(e, "showsky");
  s.ShowWind = R::Boolean(e, "showwind");
  s.ShowTemp = R::Boolean(e, "showtemp");
  s.ShowDew = R::Boolean(e, "showdew");
  s.ShowPressure = R::Boolean(e, "showpressure");
  s.ShowPressureRise = R::Boolean(e, "showpressurerise");
  s.ShowWeather = R::Boolean(e, "showweather");
  s.AlertSound = resolve(R::Text(e, "alertsound"));
  ReadFilter(R::Child(e, "filter"), s.DownloadFilter);
  // The type given here is what ties a step to its scale, so it has to agree with the element name
  // and the collection beside it.
  ReadScale(e, "windcolor", LevelType::Wind, s.WindColorCollection);
  ReadScale(e, "tempcolor", LevelType::Temp, s.TempColorCollection);
  ReadScale(e, "dewcolor", LevelType::Dew, s.DewColorCollection);
}

}  // namespace

// All six section elements must be present; a missing one raises error 91 after the sections
// before it have been filled. If a section lacks both its element and its object, either may be
// the one reported, since C++ leaves the evaluation order of arguments open. The resolve function
// must hold a callable: an empty std::function throws std::bad_function_call at the first
// alertsound.
void ReadSTConfig(const XmlNode& e, STConfig& config, const Resolve& resolve) {
  ReadWarnings(R::Child(e, "warnings"), R::Need(config.WarningConfig, "WarningConfig"), resolve);
  ReadWatches(R::Child(e, "watches"), R::Need(config.WatchConfig, "WatchConfig"), resolve);
  ReadDiscussions(R::Child(e, "mesoscalediscussions"), R::Need(config.MDConfig, "MDConfig"), resolve);
  ReadOutlooks(R::Child(e, "convectiveoutlooks"), R::Need(config.OutlookConfig, "OutlookConfig"), resolve);
  ReadStormAttributes(R::Child(e, "stormattributes"),
                      R::Need(config.StormAttributesConfig, "StormAttributesConfig"), resolve);
  ReadObservations(R::Child(e, "metars"), R::Need(config.METARConfig, "METARConfig"), resolve);
}

}  // namespace NBRConfig
