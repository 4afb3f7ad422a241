// The storm-report and position-tracking loaders. Each record is an element whose values
// are child elements, selected by name; only element children of the root are records, so
// a comment in the feed never becomes a phantom record at 0, 0.
#include "LoaderFrame.h"
#include "StormTrackingManager.h"

namespace NBRSTManager {

namespace {

const FeedLayout kReportsFeed{"updated", true, RecordWalk::ElementsOnly, "NBRSTManager:LoadReports",
                              "Error while loading Storm Reports: "};
const FeedLayout kPositionsFeed{"updated", false, RecordWalk::ElementsOnly, "NBRSTManager:LoadPositions",
                                "Error while loading Position Tracking: "};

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

// Calls `set(name, child)` for each child element, in document order (a repeated name leaves
// the later value); the setter takes the text of the values it keeps.
template <typename Set>
void ForEachValue(const pugi::xml_node& record, Set&& set) {
  for (pugi::xml_node child = record.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) set(std::string_view(child.name()), child);
}

std::shared_ptr<Report> ReadReport(const pugi::xml_node& node, RecordContext context) {
  auto r = std::make_shared<Report>();
  r->Index = std::move(context.index);
  ForEachValue(node, [&](std::string_view name, const pugi::xml_node& value) {
    if (name == "type") r->ReportType = ValueText(value);
    else if (name == "time") r->ReportTime = ValueText(value);
    else if (name == "measure") r->Measure = ValueText(value);
    else if (name == "location") r->Location = ValueText(value);
    else if (name == "county") r->County = ValueText(value);
    else if (name == "state") r->State = ValueText(value);
    else if (name == "latitude") r->Latitude = FeedElement::ToDouble(kElement, name, ValueText(value));
    else if (name == "longitude") r->Longitude = FeedElement::ToDouble(kElement, name, ValueText(value));
    else if (name == "comments") r->Comment = ValueText(value);
  });
  return r;
}

std::shared_ptr<Position> ReadPosition(const pugi::xml_node& node, RecordContext context) {
  auto p = std::make_shared<Position>();
  p->Index = std::move(context.index);
  ForEachValue(node, [&](std::string_view name, const pugi::xml_node& value) {
    const auto text = [&value] { return ValueText(value); };
    if (name == "id") p->ID = text();
    else if (name == "latitude") p->Latitude = FeedElement::ToDouble(kElement, name, text());
    else if (name == "longitude") p->Longitude = FeedElement::ToDouble(kElement, name, text());
    else if (name == "direction") p->Direction = FeedElement::ToInteger(kElement, name, text());
    else if (name == "callsign") p->Label = text();
    else if (name == "comment") p->Comment = text();
    else if (name == "icon") p->Icon = FeedElement::ToInteger(kElement, name, text());
    else if (name == "reportdate") p->ReportDate = FeedElement::ToDate(kElement, name, text());
    else if (name == "groupcode") p->GroupCode = text();
    else if (name == "websiteurl") p->WebsiteURL = text();
    else if (name == "webcamurl") p->WebcamURL = text();
    else if (name == "email") p->Email = text();
    else if (name == "msn_id") p->MSNChatID = text();
    else if (name == "iconurl") p->IconURL = text();
    else if (name == "frequencies") p->Frequencies = text();
  });
  return p;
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
