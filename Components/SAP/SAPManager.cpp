/*
 * Keeps the perimeter list and two display and sound switches, loads and saves them as one XML
 * file, and runs the six scans. Each scan hands feed records and the list to PerimeterScan and
 * raises OnAlert for the first match. Load and Save share file_ and loadedInPart_, which records
 * that a load stopped part way. Errors are raised again with the operation's name and a prefix.
 */
#include "SAPManager.h"

#include "Convert.h"
#include "Error.h"
#include "PerimeterFile.h"
#include "PerimeterScan.h"
#include "SettingsStore.h"
#include "Xml.h"

namespace NBRSAP {

namespace {
constexpr int kVersionMajor = 2;
constexpr int kVersionMinor = 7;
constexpr int kVersionRevision = 0;
}  // namespace

// A null settings store is accepted; Settings() then falls back to the default store at each call.
SAPManager::SAPManager(std::shared_ptr<Platform::SettingsStore> settings)
    : perimeters_(std::make_shared<NBRSAP::PerimeterCollection>()), settings_(std::move(settings)) {}

// Gives "2.7.0" with the numbers above.
std::string SAPManager::Version() {
  return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
         std::to_string(kVersionRevision);
}

// Checks the pointer in one place, so callers can use the reference without a test of their own.
NBRSAP::PerimeterCollection& SAPManager::Perimeters() const {
  if (!perimeters_) Platform::Raise(Platform::ObjectNotSet, "SAPManager", "The perimeter collection is not set");
  return *perimeters_;
}

Platform::SettingsStore& SAPManager::Settings() const {
  return settings_ ? *settings_ : Platform::DefaultSettingsStore();
}

std::string SAPManager::Text() const {
  std::string text = "<stormalertperimeter>\r\n";
  text += "  <soundalarm>" + Platform::FromBoolean(soundAlarm_) + "</soundalarm>\r\n";
  text += "  <zoomcenter>" + Platform::FromBoolean(zoomCenter_) + "</zoomcenter>\r\n";
  // The cast to unsigned matters where char is signed: UTF-8 bytes from 0x80 up would otherwise be
  // negative, fall below 0x20 and be refused.
  for (const auto& perimeter : Perimeters()) {
    // XML 1.0 has no form for control characters; refuse rather than write a file that
    // other readers reject, and leave the old file alone.
    for (const char c : perimeter->Label)
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
        Platform::Raise(Platform::InvalidArgument, "SAPManager",
                        "A perimeter label holds a control character");
    PerimeterFile::Write(*perimeter, text);
  }
  text += "</stormalertperimeter>\r\n";
  // Parsing the finished text proves it well-formed before a caller can put it on disk.
  const Platform::XmlDocument doc = Platform::XmlDocument::Parse(text);
  if (!doc.HasRoot()) Platform::Raise(Platform::InvalidArgument, "SAPManager", "The perimeter file could not be built");
  return doc.Text();
}

bool SAPManager::Save(const std::string& File) {
  try {
    // Once written, the file holds no perimeter this session left out unasked.
    const bool written = file_.WriteOrKeepBeside(File, Text());
    // When the write reports false the mark stays as it was.
    if (written) loadedInPart_ = false;
    return written;
  } catch (...) {
    Platform::RaiseAgain("NBRSAPManager:Save", "Error while saving \"" + File + "\": ");
  }
}

void SAPManager::Load(const std::string& File) {
  // Starts before any member changes. The callback builds the text from the manager's state at the
  // moment it is called.
  Platform::KnownFile::Loading loading = file_.StartLoading(File, [this] { return Text(); });
  loadedInPart_ = false;
  try {
    const Platform::XmlDocument doc = Platform::XmlDocument::LoadFile(File);
    if (!doc.HasRoot())
      Platform::Raise(Platform::ObjectNotSet, "SAPManager", "The file is missing, unreadable or not well-formed XML (" + doc.Problem() + ")");
    const Platform::XmlNode root = doc.Root();
    // Values go straight into the members as they are read, and perimeters are added to those
    // already held. If the third perimeter fails, both switches and the first two perimeters stay.
    soundAlarm_ = PerimeterFile::ReadSwitch(PerimeterFile::Child(root, "soundalarm"), "soundalarm");
    zoomCenter_ = PerimeterFile::ReadSwitch(PerimeterFile::Child(root, "zoomcenter"), "zoomcenter");
    NBRSAP::PerimeterCollection& perimeters = Perimeters();
    for (const Platform::XmlNode& element : root.ChildElements("perimeter"))
      perimeters.Add(PerimeterFile::Read(element));
    // Reached only when each perimeter has been read and added.
    loading.Done();
  } catch (...) {
    loading.Failed(std::current_exception());
    // An absent file does not count as loaded in part, because nothing was left out.
    loadedInPart_ = !loading.Absent();
    Platform::RaiseAgain("NBRSAPManager:Load", "Error while loading \"" + File + "\": ");
  }
}

// `source` names the scan in errors, and `find` does the search. It runs inside the try block, so
// a missing perimeter list gets the same prefix as a failed scan.
template <typename Find>
void SAPManager::Scan(const char* source, Find find) {
  std::optional<PerimeterScan::Alert> alert;
  try {
    alert = find();
  } catch (...) {
    Platform::RaiseAgain(source, "Error while scanning perimeter: ");
  }
  // Handlers run outside the try block, so an exception from one is not reported as a scanning
  // error.
  if (!alert) return;
  // Handlers get copies; what they write back is not read.
  PerimeterScan::Alert a = *alert;
  OnAlert.Raise(a.Message, a.StormID, a.SAType, a.Distance, a.Direction, a.PerimeterLabel, a.StormDirection,
                a.StormSpeed, a.ETA);
}

void SAPManager::ScanMD(const std::shared_ptr<NBRSTManager::MDCollection>& WC) {
  // A null collection is passed on as it is; the scan raises only if some active perimeter has a
  // matching switch on.
  Scan("NBRSAPManager:ScanMD", [&] { return PerimeterScan::Discussions(Perimeters(), WC.get()); });
}

void SAPManager::ScanOutlook(const std::shared_ptr<NBRSTManager::OutlookCollection>& WC) {
  // Outlook and discussion alerts carry the perimeter's Range as their distance, in statute miles;
  // the other scans pass the measured Distance, in nautical miles.
  Scan("NBRSAPManager:ScanOutlook", [&] { return PerimeterScan::Outlooks(Perimeters(), WC.get()); });
}

void SAPManager::ScanStormAttributes(const std::shared_ptr<NBRSTManager::StormAttributeCollection>& WC) {
  // Only this scan needs the settings, for the heading variance in the arrival time. Its error
  // source reads ScanSA.
  Scan("NBRSAPManager:ScanSA", [&] { return PerimeterScan::StormCells(Perimeters(), WC.get(), Settings()); });
}

// Even without an alert, a scan may change the result members of the perimeters it tests.
void SAPManager::ScanMETAR(const std::shared_ptr<NBRSTManager::METARCollection>& WC) {
  Scan("NBRSAPManager:ScanMETAR", [&] { return PerimeterScan::Observations(Perimeters(), WC.get()); });
}

void SAPManager::ScanWarning(const std::shared_ptr<NBRSTManager::WarningCollection>& WC) {
  Scan("NBRSAPManager:ScanWarning", [&] { return PerimeterScan::Warnings(Perimeters(), WC.get()); });
}

void SAPManager::ScanWatch(const std::shared_ptr<NBRSTManager::WatchCollection>& WC) {
  Scan("NBRSAPManager:ScanWatch", [&] { return PerimeterScan::Watches(Perimeters(), WC.get()); });
}

}  // namespace NBRSAP
