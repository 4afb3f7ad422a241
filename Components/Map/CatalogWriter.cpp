/*
 * Builds the whole catalog text in one string. ComposeCatalog writes the root element, then Writer
 * walks the structure depth first and appends to the same string. The structure gives the order,
 * the folders and the ticks; the map collection gives each map's other values, found by ID. A node
 * that cannot be written raises midway and the partial text goes with the local string, so the
 * caller gets a full catalog or an error.
 */
#include "CatalogWriter.h"

#include <unordered_set>

#include "CatalogRules.h"
#include "Convert.h"
#include "Error.h"
#include "Text.h"
#include "XmlText.h"

namespace NBRMap {

namespace {

constexpr const char* kSaveSource = "MapManager.Save";

// Lives for one catalog: written_ gathers the map IDs of that text, so another catalog needs a new
// Writer.
class Writer {
 public:
  Writer(const MapCollection* maps, std::string& out) : maps_(maps), out_(out) {}

  void SerializeCatalogNode(const CatalogNode& node, int depth) {
    // Counted for maps as well as folders, so a structure built from a tree meets the same limit
    // as a parsed file.
    CheckDepth(depth, kSaveSource);
    if (!node.IsFolder()) {
      WriteMap(node);
      return;
    }
    out_ += "<folder";
    Attribute("title", node.Title);
    Attribute("checked", Tick(node.Checked));
    ImageSettings(node);
    // CatalogStructure::FromXml reads a "folder" element without content as an empty folder, so
    // closing it here loses nothing.
    if (node.Children.empty()) {
      out_ += "/>\n";
      return;
    }
    out_ += ">\n";
    for (const CatalogNode& child : node.Children) SerializeCatalogNode(child, depth + 1);
    out_ += "</folder>\n";
  }

  // Only the settings the folder or catalog gives: the others stay inherited on the next load.
  template <typename Node>
  void ImageSettings(const Node& node) {
    if (node.Filter) Attribute("filter", *node.Filter);
    if (node.Transparency) Attribute("transparency", Platform::FromInteger(*node.Transparency));
    if (node.Smoothing) Attribute("smoothing", Platform::FromInteger(*node.Smoothing));
  }

  static std::string Tick(bool checked) { return checked ? "1" : "0"; }

  void Attribute(const char* name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    out_ += EscapeXmlAttribute(value);
    out_ += '"';
  }

 private:
  void WriteMap(const CatalogNode& node) {
    // Without a collection, any map in the structure raises, while a catalog of folders alone can
    // still be composed.
    const std::shared_ptr<Map> map = maps_ ? maps_->Item(node.ID) : nullptr;
    if (!map)
      Platform::Raise(Platform::ObjectNotSet, kSaveSource,
                      "The catalog holds no map with the ID \"" + node.ID + "\" (\"" + node.Title + "\")");
    CheckMapId(map->ID, "map \"" + map->Title + "\"", kSaveSource);
    // The insert reports false for an ID already there. Lower case makes "Rain" and "RAIN" the
    // same ID, so the second of them raises.
    if (!written_.insert(Platform::ToLowerAscii(map->ID)).second)
      Platform::Raise(Platform::KeyAlreadyExists, kSaveSource,
                      "The map ID \"" + map->ID + "\" stands more than once in the catalog");
    // A map without a georeference still gets all four bounds, taken from a default Georeference.
    const Georeference bounds = map->Georeference ? *map->Georeference : Georeference{};
    out_ += "<map";
    // The title comes from the collection; the node's own title appears only in the error above,
    // and of its values only the tick is written.
    Attribute("title", map->Title);
    Attribute("lastupdated", Platform::FromDate(map->LastUpdated));
    Attribute("id", map->ID);
    Attribute("url", map->URL);
    Attribute("username", map->Username);
    Attribute("password", map->Password);
    Attribute("checked", Tick(node.Checked));
    Attribute("downloadinterval", Platform::FromInteger(map->DownloadInterval));
    Attribute("animationframes", Platform::FromInteger(map->AnimationFrames));
    Attribute("headers", map->Headers);
    Attribute("xmin", Platform::FromDouble(bounds.XMin));
    Attribute("xmax", Platform::FromDouble(bounds.XMax));
    Attribute("ymin", Platform::FromDouble(bounds.YMin));
    Attribute("ymax", Platform::FromDouble(bounds.YMax));
    Attribute("legend", map->Legend);
    out_ += "/>\n";
  }

  const MapCollection* maps_;
  std::string& out_;
  std::unordered_set<std::string> written_;
};

}  // namespace

std::string ComposeCatalog(const std::string& title, Platform::Date saved, const CatalogStructure& structure,
                           const MapCollection* maps) {
  std::string out;
  Writer writer(maps, out);
  out += "<catalog";
  writer.Attribute("title", title);
  writer.Attribute("lastupdated", Platform::FromDate(saved));
  writer.Attribute("version", "2.0");
  writer.Attribute("checked", Writer::Tick(structure.Checked));
  writer.ImageSettings(structure);
  // An empty catalog closes at once: a line break inside it would read back as text.
  if (structure.Children.empty()) {
    out += "/>";
    return out;
  }
  out += ">\n";
  // Starting at 1, nodes down to depth 100 are written and one at 101 raises.
  for (const CatalogNode& child : structure.Children) writer.SerializeCatalogNode(child, 1);
  out += "</catalog>";
  return out;
}

}  // namespace NBRMap
