/*
 * Loads a map catalog from an XML file into a LoadedCatalog. ReadCatalogFile checks the document
 * and the root's attributes, then Reader walks the elements depth first, handing folder settings
 * down and adding a Map for each childless "map" element. The helpers above Reader fetch and
 * convert attributes, and their errors name the element and attribute concerned. Such an error
 * ends the whole load, while an unusable folder number is only noted in Problems.
 * ReadCatalogForTree adds the structure, built from the text already loaded.
 */
#include "CatalogReader.h"

#include <cstdint>

#include "CatalogRules.h"
#include "Convert.h"
#include "Error.h"
#include "Text.h"
#include "Xml.h"

namespace NBRMap {

namespace {

constexpr const char* kLoadSource = "MapManager.Load";
constexpr int kNotVersion2 = -50;

// The settings a folder hands down to the maps below it.
struct Inherited {
  // These defaults are what the root starts with, so a map under folders that set nothing gets an
  // empty filter and two zeros.
  std::string Filter;
  std::int16_t Transparency = 0;
  std::int16_t Smoothing = 0;
};

// Gives, for example, map "Rain" when there is a title and element "map" when there is none;
// callers put "The" or similar words in front.
std::string Describe(const Platform::XmlNode& element) {
  const std::string name = element.Name();
  if (const auto title = element.Attribute("title")) return name + " \"" + *title + "\"";
  return "element \"" + name + "\"";
}

std::string Required(const Platform::XmlNode& element, const std::string& attribute) {
  // Only a missing attribute is an error. An empty one is returned as it is, and the caller
  // decides whether that will do.
  auto value = element.Attribute(attribute);
  if (!value)
    Platform::Raise(Platform::InvalidUseOfNull, kLoadSource,
                    "The " + Describe(element) + " has no attribute \"" + attribute + "\"");
  return std::move(*value);
}

// A credential or header text: a control character in it would reach the server as a
// command or header of its own. Header text may break into lines, one header each.
std::string Plain(const Platform::XmlNode& element, const std::string& attribute, std::string_view allowed = {}) {
  std::string value = Required(element, attribute);
  // The message names the attribute but leaves out its value, so a password does not end up in the
  // error text.
  if (Platform::HasControlCharacter(value, allowed))
    Platform::Raise(Platform::InvalidArgument, kLoadSource,
                    "The attribute \"" + attribute + "\" of the " + Describe(element) + " holds a control character");
  return value;
}

template <typename Convert>
auto AttributeConverted(const Platform::XmlNode& element, const std::string& attribute, Convert convert) {
  // Read outside the try block, so the error for a missing attribute is not reworded as a failed
  // conversion.
  const std::string text = Required(element, attribute);
  try {
    return convert(text);
  } catch (const Platform::Error& e) {
    // The number of the conversion error is kept, so callers can still tell the causes apart; only
    // the source and the description are replaced.
    Platform::Raise(e.Number(), kLoadSource,
                    "The attribute \"" + attribute + "\" of the " + Describe(element) + " is not valid (\"" +
                        text + "\"): " + e.Description());
  }
}

std::int16_t Integer(const Platform::XmlNode& element, const std::string& attribute) {
  return AttributeConverted(element, attribute, [](const std::string& t) { return Platform::ToInteger(t); });
}
double Double(const Platform::XmlNode& element, const std::string& attribute) {
  return AttributeConverted(element, attribute, [](const std::string& t) { return Platform::ToDouble(t); });
}
bool Boolean(const Platform::XmlNode& element, const std::string& attribute) {
  return AttributeConverted(element, attribute, [](const std::string& t) { return Platform::ToBoolean(t); });
}

class Reader {
 public:
  explicit Reader(LoadedCatalog& catalog) : catalog_(catalog) {}

  // The settings come in by value, so a folder changes its own copy. If an outer folder has
  // transparency 50 and an inner one 30, maps in the inner folder get 30 and those after it get 50
  // again. Having children is what makes an element a folder, whatever its name; a childless
  // element that is not a "map" adds nothing.
  void ParseCatalogNode(const Platform::XmlNode& element, Inherited inherited, int depth) {
    CheckDepth(depth, kLoadSource);
    if (element.HasChildNodes()) {
      // Names are compared with regard to case, as they always were.
      for (const auto& [name, value] : element.Attributes()) {
        // An empty filter replaces the enclosing one, whereas an empty transparency or smoothing
        // leaves the enclosing value in force.
        if (name == "filter") inherited.Filter = value;
        else if (name == "transparency") FolderValue(element, name, value, inherited.Transparency);
        else if (name == "smoothing") FolderValue(element, name, value, inherited.Smoothing);
      }
      for (const Platform::XmlNode& child : element.ChildNodes()) {
        if (!child.IsElement())
          Platform::Raise(Platform::TypeMismatch, kLoadSource,
                          "The " + Describe(element) + " holds text or a comment (" + child.Name() +
                              ") where only folders and maps may stand");
        ParseCatalogNode(child, inherited, depth + 1);
      }
    } else if (element.Name() == "map") {
      auto map = ReadMap(element, inherited);
      catalog_.Maps->Add(map, map->ID);
    }
  }

  // A folder value that is empty is not set, and one that is no number is left unset: the
  // maps below keep the enclosing value. The catalog is told of the second.
  void FolderValue(const Platform::XmlNode& element, const std::string& name, const std::string& text,
                   std::int16_t& value) {
    if (text.empty()) return;
    // With "40000" there is no number in range, so the value stays as inherited and a problem is
    // recorded.
    if (const auto number = FolderNumber(text)) {
      value = *number;
      return;
    }
    catalog_.Problems.push_back("The " + Describe(element) + " has the " + name + " \"" + text +
                                "\", which is no whole number from -32768 to 32767; it is left unset.");
  }

  // The caller adds the map only after this returns, so a map with a bad attribute never reaches
  // the collection. Apart from the legend, each attribute read here must be present.
  std::shared_ptr<Map> ReadMap(const Platform::XmlNode& element, const Inherited& inherited) {
    auto map = std::make_shared<Map>();
    map->Title = Required(element, "title");
    map->Checked = Boolean(element, "checked");
    map->ID = Required(element, "id");
    // A map without an ID joins the collection without a key; it is never downloaded.
    if (!map->ID.empty()) {
      CheckMapId(map->ID, Describe(element), kLoadSource);
      // The collection is shared by the whole walk, so a repeated ID is found even when the two
      // maps stand in different folders.
      if (catalog_.Maps->Item(map->ID))
        Platform::Raise(Platform::KeyAlreadyExists, kLoadSource,
                        "Two maps have the ID \"" + map->ID + "\" (IDs are compared without regard to case)");
    }
    map->URL = Required(element, "url");
    map->LastUpdated = AttributeConverted(element, "lastupdated", [](const std::string& t) { return Platform::ToDate(t); });
    map->Username = Plain(element, "username");
    map->Password = Plain(element, "password");
    map->DownloadInterval = Integer(element, "downloadinterval");
    map->AnimationFrames = Integer(element, "animationframes");
    // Tab, CR and LF are let through here, unlike in the user name and password, because the
    // headers are separated by line breaks.
    map->Headers = Plain(element, "headers", "\t\r\n");
    auto& bounds = *map->Georeference;
    bounds.XMin = Double(element, "xmin");
    bounds.XMax = Double(element, "xmax");
    bounds.YMin = Double(element, "ymin");
    bounds.YMax = Double(element, "ymax");
    map->Filter = inherited.Filter;
    map->Transparency = inherited.Transparency;
    map->Smoothing = inherited.Smoothing;
    if (auto legend = element.Attribute("legend"); legend && !legend->empty()) map->Legend = *legend;
    return map;
  }

 private:
  LoadedCatalog& catalog_;
};

}  // namespace

LoadedCatalog ReadCatalogFile(const std::string& file) {
  const Platform::XmlDocument doc = Platform::XmlDocument::LoadFile(file);
  // The depth first: a folder bomb is refused before anything walks or copies the tree.
  CheckDepth(doc, kLoadSource);
  // A file that fails to load shows up here as a document without a root, with the reason in
  // Problem(). This has to come before Root() is used.
  if (!doc.HasRoot())
    Platform::Raise(Platform::ObjectNotSet, kLoadSource,
                    "\"" + file + "\" cannot be read or is not a well-formed XML document (" + doc.Problem() + ")");
  LoadedCatalog catalog;
  catalog.Text = doc.Text();
  const Platform::XmlNode root = doc.Root();
  catalog.Title = Required(root, "title");
  catalog.LastUpdated = AttributeConverted(root, "lastupdated", [](const std::string& t) { return Platform::ToDate(t); });
  catalog.CatalogVersion = Required(root, "version");
  // The version is kept as text above and converted here only for the comparison: "2.1" passes and
  // "1.9" is refused before any map is read.
  const double version =
      AttributeConverted(root, "version", [](const std::string& t) { return Platform::ToDouble(t); });
  if (version < 2.0)
    Platform::Raise(kNotVersion2, kLoadSource, "\"" + file + "\" is not a Nimbrel Version 2 Catalog");
  catalog.Checked = Boolean(root, "checked");
  // The collection must exist before the walk, since ReadMap looks up IDs in it and
  // ParseCatalogNode adds to it.
  catalog.Maps = std::make_shared<MapCollection>();
  // The root is treated as the outermost folder, at depth 0, so its own filter, transparency and
  // smoothing reach the maps below.
  Reader(catalog).ParseCatalogNode(root, Inherited{}, 0);
  return catalog;
}

CatalogForTree ReadCatalogForTree(const std::string& file) {
  CatalogForTree read;
  read.Catalog = ReadCatalogFile(file);
  // Built from the stored text rather than a second read of the file, so the structure and the
  // maps match even if the file changes meanwhile.
  read.Structure = CatalogStructure::FromXml(read.Catalog.Text);
  return read;
}

}  // namespace NBRMap
