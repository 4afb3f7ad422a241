/*
 * Ties the catalog and the custom layers to their files. A catalog is read whole into a
 * LoadedCatalog and then moved into the members; a save composes text from the caller's tree and
 * the held maps, parses it back, and only then goes to the file. Custom layers pass through
 * layersFile_, which stands for their file as last read or written, while loadedInPart_ carries
 * the outcome of a load over to the next unasked save. Requests about a map look up its ID and
 * raise an event with the result.
 */
#include "MapManager.h"

#include <filesystem>

#include "CatalogReader.h"
#include "CatalogWriter.h"
#include "Convert.h"
#include "Error.h"
#include "Paths.h"
#include "Text.h"
#include "XmlText.h"

namespace NBRMap {

namespace {
constexpr int kVersionMajor = 2;
constexpr int kVersionMinor = 6;
constexpr int kVersionRevision = 5;

// Must stay in lower case, because ExpandAppPath looks for it in a lower-cased copy of the text.
constexpr std::string_view kAppPathPlaceholder = "{app_path}";
}  // namespace

MapManager::MapManager() : MapManager(Platform::SystemClock::Instance()) {}

MapManager::MapManager(const Platform::Clock& clock)
    : clock_(clock),
      layers_(std::make_shared<NBRMap::LayerCollection>()),
      maps_(std::make_shared<NBRMap::MapCollection>()) {}

const std::shared_ptr<NBRMap::LayerCollection>& MapManager::LayerCollection() {
  // The setter can have stored null. The replacement is kept, so later calls reach the same
  // collection.
  if (!layers_) layers_ = std::make_shared<NBRMap::LayerCollection>();
  return layers_;
}

std::string MapManager::Version() const {
  return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
         std::to_string(kVersionRevision);
}

// maps_ may have been set to null, which then gives the same null as an unknown ID.
std::shared_ptr<Map> MapManager::Find(std::string_view id) const { return maps_ ? maps_->Item(id) : nullptr; }

void MapManager::OpenMap(std::string_view ID) { Events.OpenMap.Raise(Find(ID)); }
void MapManager::SelectMap(std::string_view ID) { Events.SelectMap.Raise(Find(ID)); }
void MapManager::UpdateSettings(std::string_view ID) { Events.UpdateSettings.Raise(Find(ID)); }
void MapManager::ActivateMap(std::string_view) {}
void MapManager::ApplyTemplate(const std::shared_ptr<Map>&, std::string_view) {}

// The read finishes or throws before the other Load is entered, so a failure has touched no
// member.
void MapManager::Load(const std::string& File) { Load(ReadCatalogFile(File)); }

void MapManager::Load(LoadedCatalog catalog) {
  toXml_ = std::move(catalog.Text);
  title_ = std::move(catalog.Title);
  lastUpdated_ = catalog.LastUpdated;
  catalogVersion_ = std::move(catalog.CatalogVersion);
  checked_ = catalog.Checked;
  maps_ = std::move(catalog.Maps);
  loadProblems_ = std::move(catalog.Problems);
}

std::string MapManager::CatalogText(const CatalogStructure& Structure) const {
  const std::string text = ComposeCatalog(title_, clock_.LocalNow(), Structure, maps_.get());
  // Parsing the composed text back shows that it is well-formed XML before a file is touched. The
  // result is the parsed document's text, not the composed string.
  const Platform::XmlDocument doc = Platform::XmlDocument::Parse(text);
  if (!doc.HasRoot())
    Platform::Raise(Platform::InvalidArgument, "MapManager.Save", "The catalog could not be composed as XML");
  return doc.Text();
}

bool MapManager::Save(const std::string& File, const CatalogStructure& Structure, const Platform::ReplaceCheck& mayReplace) const {
  return Platform::WriteFileAtomically(File, CatalogText(Structure), /*ownerOnly=*/true, mayReplace);
}

// Custom layers -------------------------------------------------------------------------

namespace {
// Writes each element LoadLayer asks for, even with empty text, since an element that is absent
// makes that load fail.
std::string LayerToXML(const Layer& layer) {
  std::string out = "<layer active=\"" + Platform::FromBoolean(layer.IsActive) + "\">\r\n";
  auto element = [&out](const char* name, const std::string& value) {
    out += std::string("<") + name + ">" + value + "</" + name + ">\r\n";
  };
  element("title", EscapeXmlText(layer.Title));
  element("filepath", EscapeXmlText(layer.Filepath));
  element("minzoom", Platform::FromDouble(layer.MinZoom));
  element("maxzoom", Platform::FromDouble(layer.MaxZoom));
  element("query", EscapeXmlText(layer.Query));
  element("render", EscapeXmlText(layer.Render));
  out += "</layer>\r\n";
  return out;
}

std::string FileQuoted(const std::string& file) { return "\"" + file + "\": "; }
}  // namespace

std::string MapManager::CustomLayersText() {
  std::string text = "<layers>\r\n";
  for (const auto& layer : *LayerCollection()) {
    // A null entry raises instead of being passed over, so the file never silently lacks a layer.
    if (!layer) Platform::Raise(Platform::ObjectNotSet, "MapManager.SaveCustomLayers", "The collection holds no layer");
    text += LayerToXML(*layer);
  }
  text += "</layers>";
  const Platform::XmlDocument doc = Platform::XmlDocument::Parse(text);
  if (!doc.HasRoot())
    Platform::Raise(Platform::InvalidArgument, "MapManager.SaveCustomLayers",
                    "The layers could not be composed as XML");
  return doc.Text();
}

bool MapManager::SaveCustomLayers(const std::string& File) {
  try {
    const bool written = layersFile_.WriteOrKeepBeside(File, CustomLayersText());
    // After false the file has not been rewritten, so the flag must stay for the next unasked
    // save.
    if (written) loadedInPart_ = false;
    return written;
  } catch (...) {
    Platform::RaiseAgain("NBRMapManager:SaveCustomLayers", "Error while saving " + FileQuoted(File));
  }
}

bool MapManager::SaveCustomLayersUnasked(const std::string& File) {
  // Writing it would give up the layers that did not load, which only the user may agree to.
  if (loadedInPart_) layersFile_.Withhold();
  return SaveCustomLayers(File);
}

void MapManager::LoadCustomLayers(const std::string& File) {
  Platform::KnownFile::Loading loading = layersFile_.StartLoading(File, [this] { return CustomLayersText(); });
  loadedInPart_ = false;
  try {
    const Platform::XmlDocument doc = Platform::XmlDocument::LoadFile(File);
    if (!doc.HasRoot())
      Platform::Raise(Platform::ObjectNotSet, "MapManager.LoadCustomLayers",
                      "The file cannot be read or is not a well-formed XML document (" + doc.Problem() + ")");
    // Nothing is rolled back: if the third of five elements throws, the first two stay in the
    // collection and the last two are not reached.
    for (const Platform::XmlNode& element : doc.Root().ChildElements("layer")) LoadLayer(element);
    loading.Done();
  } catch (...) {
    loading.Failed(std::current_exception());
    // A file that was not there holds no layers to lose, so only one that was present counts as
    // loaded in part.
    loadedInPart_ = !loading.Absent();
    Platform::RaiseAgain("NBRMapManager:LoadCustomLayers", "Error while loading " + FileQuoted(File));
  }
}

// Fills the layer completely before adding it, so an element with a missing child or an unreadable
// number leaves no half-read layer behind.
void MapManager::LoadLayer(const Platform::XmlNode& element) {
  try {
    auto child = [&element](const char* name) {
      const Platform::XmlNode node = element.FirstChild(name);
      if (!node)
        Platform::Raise(Platform::ObjectNotSet, "MapManager.LoadLayer",
                        std::string("The layer has no element \"") + name + "\"");
      return node.Text();
    };
    auto layer = std::make_shared<Layer>();
    const auto active = element.Attribute("active");
    if (!active)
      Platform::Raise(Platform::InvalidUseOfNull, "MapManager.LoadLayer", "The layer has no attribute \"active\"");
    layer->IsActive = Platform::ToBoolean(*active);
    layer->Title = child("title");
    // Paths in the file may use "\" (files written on Windows) and the placeholder.
    // Kept as written (backslashes too) so a save gives the user's text back; whoever opens
    // the file converts the separators.
    layer->Filepath = ExpandAppPath(child("filepath"));
    layer->MinZoom = Platform::ToDouble(child("minzoom"));
    layer->MaxZoom = Platform::ToDouble(child("maxzoom"));
    layer->Query = child("query");
    layer->Render = child("render");
    // Added without a key, so layers with the same title do not collide.
    LayerCollection()->Add(layer);
  } catch (...) {
    Platform::RaiseAgain("NBRMapManager:LoadLayer", "Error while adding layer: ");
  }
}

std::string MapManager::FileOf(const Layer& layer) const { return Platform::FileInFolder(appPath_, layer.Filepath); }

// Searches the lower-cased copy but cuts from the original, which works because folding ASCII
// letters keeps each position. With the program folder "/opt/nbr", "{App_Path}/a.shp" becomes
// "/opt/nbr/a.shp".
std::string MapManager::ExpandAppPath(std::string_view text) const {
  std::string out;
  const std::string folded = Platform::ToLowerAscii(text);
  size_t from = 0;
  for (size_t at = folded.find(kAppPathPlaceholder); at != std::string::npos;
       at = folded.find(kAppPathPlaceholder, from)) {
    out.append(text.substr(from, at - from));
    out += appPath_;
    // Goes on behind the placeholder in the source text, so the inserted folder is not searched
    // itself and the loop ends.
    from = at + kAppPathPlaceholder.size();
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace NBRMap
