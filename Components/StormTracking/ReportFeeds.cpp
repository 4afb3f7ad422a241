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

// Calls `set(name, text)` for each child element, in document order (a repeated name leaves
// the later value).
template <typename Set>
void ForEachValue(const Platform::XmlNode& record, Set&& set) {
  for (const Platform::XmlNode& child : record.ChildNodes())
    if (child.IsElement()) set(child.Name(), child.Text());
}

std::shared_ptr<Report> ReadReport(const Platform::XmlNode& node, RecordContext context) {
  auto r = std::make_shared<Report>();
  r->Index = std::move(context.index);
  ForEachValue(node, [&](const std::string& name, std::string text) {
    if (name == "type") r->ReportType = std::move(text);
    else if (name == "time") r->ReportTime = std::move(text);
    else if (name == "measure") r->Measure = std::move(text);
    else if (name == "location") r->Location = std::move(text);
    else if (name == "county") r->County = std::move(text);
    else if (name == "state") r->State = std::move(text);
    else if (name == "latitude") r->Latitude = FeedElement::ToDouble(kElement, name, text);
    else if (name == "longitude") r->Longitude = FeedElement::ToDouble(kElement, name, text);
    else if (name == "comments") r->Comment = std::move(text);
  });
  return r;
}

std::shared_ptr<Position> ReadPosition(const Platform::XmlNode& node, RecordContext context) {
  auto p = std::make_shared<Position>();
  p->Index = std::move(context.index);
  ForEachValue(node, [&](const std::string& name, std::string text) {
    if (name == "id") p->ID = std::move(text);
    else if (name == "latitude") p->Latitude = FeedElement::ToDouble(kElement, name, text);
    else if (name == "longitude") p->Longitude = FeedElement::ToDouble(kElement, name, text);
    else if (name == "direction") p->Direction = FeedElement::ToInteger(kElement, name, text);
    else if (name == "callsign") p->Label = std::move(text);
    else if (name == "comment") p->Comment = std::move(text);
    else if (name == "icon") p->Icon = FeedElement::ToInteger(kElement, name, text);
    else if (name == "reportdate") p->ReportDate = FeedElement::ToDate(kElement, name, text);
    else if (name == "groupcode") p->GroupCode = std::move(text);
    else if (name == "websiteurl") p->WebsiteURL = std::move(text);
    else if (name == "webcamurl") p->WebcamURL = std::move(text);
    else if (name == "email") p->Email = std::move(text);
    else if (name == "msn_id") p->MSNChatID = std::move(text);
    else if (name == "iconurl") p->IconURL = std::move(text);
    else if (name == "frequencies") p->Frequencies = std::move(text);
  });
  return p;
}

}  // namespace

void StormTrackingManager::LoadReports(const std::string& File) {
  auto loaded = LoadFeed<Report>(File, kReportsFeed, ReadReport);
  reports_ = loaded;
  OnReportUpdate.Raise(loaded);
}

void StormTrackingManager::LoadPositions(const std::string& File) {
  auto loaded = LoadFeed<Position>(File, kPositionsFeed, ReadPosition);
  positions_ = loaded;
  OnPositionUpdate.Raise(loaded);
}

}  // namespace NBRSTManager
