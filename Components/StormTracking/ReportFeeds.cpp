// The storm-report and position-tracking loaders. Each record is an element whose values
// are child elements, selected by name; only element children of the root are records, so
// a comment in the feed never becomes a phantom record at 0, 0.
#include "LoaderFrame.h"
#include "StormTrackingManager.h"

namespace NBRSTManager {

namespace {

const FeedLayout kReportsFeed{"updated", true, RecordWalk::ElementsOnly, "NBRSTManager:LoadReports",
                              "Error while loading Storm Reports: ", kReportsBound};
const FeedLayout kPositionsFeed{"updated", false, RecordWalk::ElementsOnly, "NBRSTManager:LoadPositions",
                                "Error while loading Position Tracking: ", kPositionsBound};

constexpr std::string_view kElement = "element";

// The text of a value element: read in place when it is one piece of text, as it nearly
// always is; otherwise gathered from all its descendants.
std::string ValueText(const pugi::xml_node& value) {
  const pugi::xml_node text = value.first_child();
  if (!text) return {};
  if (!text.next_sibling() && (text.type() == pugi::node_pcdata || text.type() == pugi::node_cdata))
    return text.value();
  return Platform::XmlNode(value).Text();
}

// Calls `set(is, child)` for each child element, in document order (a repeated name leaves
// the later value); `is("type")` tells the child's name, and the setter takes the text of
// the values it keeps.
template <typename Set>
void ForEachValue(const pugi::xml_node& record, Set&& set) {
  for (pugi::xml_node child = record.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const char* const held = child.name();
    set([held](std::string_view name) { return FeedElement::NameIs(held, name); }, child);
  }
}

bool ReadReport(const pugi::xml_node& node, const RecordContext&, Report& r) {
  ForEachValue(node, [&](const auto& is, const pugi::xml_node& value) {
    if (is("type")) r.ReportType = ValueText(value);
    else if (is("time")) r.ReportTime = ValueText(value);
    else if (is("measure")) r.Measure = ValueText(value);
    else if (is("location")) r.Location = ValueText(value);
    else if (is("county")) r.County = ValueText(value);
    else if (is("state")) r.State = ValueText(value);
    else if (is("latitude")) r.Latitude = FeedElement::ToDouble(kElement, "latitude", ValueText(value));
    else if (is("longitude")) r.Longitude = FeedElement::ToDouble(kElement, "longitude", ValueText(value));
    else if (is("comments")) r.Comment = ValueText(value);
  });
  return true;
}

bool ReadPosition(const pugi::xml_node& node, const RecordContext&, Position& p) {
  ForEachValue(node, [&](const auto& is, const pugi::xml_node& value) {
    const auto text = [&value] { return ValueText(value); };
    if (is("id")) p.ID = text();
    else if (is("latitude")) p.Latitude = FeedElement::ToDouble(kElement, "latitude", text());
    else if (is("longitude")) p.Longitude = FeedElement::ToDouble(kElement, "longitude", text());
    else if (is("direction")) p.Direction = FeedElement::ToInteger(kElement, "direction", text());
    else if (is("callsign")) p.Label = text();
    else if (is("comment")) p.Comment = text();
    else if (is("icon")) p.Icon = FeedElement::ToInteger(kElement, "icon", text());
    else if (is("reportdate")) p.ReportDate = FeedElement::ToDate(kElement, "reportdate", text());
    else if (is("groupcode")) p.GroupCode = text();
    else if (is("websiteurl")) p.WebsiteURL = text();
    else if (is("webcamurl")) p.WebcamURL = text();
    else if (is("email")) p.Email = text();
    else if (is("msn_id")) p.MSNChatID = text();
    else if (is("iconurl")) p.IconURL = text();
    else if (is("frequencies")) p.Frequencies = text();
  });
  return true;
}

}  // namespace

void StormTrackingManager::LoadReports(const std::string& File) {
  auto loaded = LoadFeed<Report>(File, kReportsFeed, ReadReport);
  PutInPlace(reports_, std::move(loaded), OnReportUpdate);
}

void StormTrackingManager::LoadPositions(const std::string& File) {
  auto loaded = LoadFeed<Position>(File, kPositionsFeed, ReadPosition);
  PutInPlace(positions_, std::move(loaded), OnPositionUpdate);
}

}  // namespace NBRSTManager
