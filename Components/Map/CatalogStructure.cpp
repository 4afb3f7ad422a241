/*
 * Turns catalog XML into a tree of CatalogNode values. FromXml parses the text, checks the depth
 * of the whole document, reads the root into the structure and lets ReadChildren recurse through
 * the rest in document order. A bad tick ends the read with an error, while a bad transparency or
 * smoothing only leaves that value unset.
 */
#include "CatalogStructure.h"

#include "CatalogRules.h"
#include "Convert.h"
#include "Error.h"
#include "Xml.h"

namespace NBRMap {

namespace {

constexpr const char* kFromXmlSource = "CatalogStructure.FromXml";

// Runs the conversion and raises its error again under the same number, with the value's name and
// text added, so that callers can still tell errors apart by number.
template <typename Convert>
auto TextConverted(const std::string& text, const std::string& what, Convert convert) {
  try {
    return convert(text);
  } catch (const Platform::Error& e) {
    Platform::Raise(e.Number(), kFromXmlSource, "The " + what + " is not valid (\"" + text + "\"): " + e.Description());
  }
}

bool CheckedOf(const Platform::XmlNode& element) {
  const auto text = element.Attribute("checked");
  if (!text) return false;
  return TextConverted(*text, "checked flag of \"" + element.Attribute("title").value_or("") + "\"",
                   [](const std::string& t) { return Platform::ToBoolean(t); });
}

// A value that is no number is left unset, as the catalog's load leaves it.
std::optional<std::int16_t> IntegerOf(const Platform::XmlNode& folder, const char* attribute) {
  const auto text = folder.Attribute(attribute);
  return text ? FolderNumber(*text) : std::nullopt;
}

// Serves both CatalogNode and CatalogStructure, which share these member names. A missing filter
// stays unset, while an empty one is kept as empty text.
template <typename Node>
void ReadImageSettings(const Platform::XmlNode& element, Node& node) {
  node.Filter = element.Attribute("filter");
  node.Transparency = IntegerOf(element, "transparency");
  node.Smoothing = IntegerOf(element, "smoothing");
}

void ReadChildren(const Platform::XmlNode& element, std::vector<CatalogNode>& out, int depth) {
  CheckDepth(depth, kFromXmlSource);
  for (const Platform::XmlNode& child : element.ChildElements()) {
    const bool hasContent = child.HasChildNodes();
    const std::string name = child.Name();
    // The name matters only for an element without content. A filled element of any name goes on
    // as a folder, so a "map" with content becomes a folder and its id is not read.
    if (!hasContent && name != "map" && name != "folder") continue;
    CatalogNode node;
    node.Title = child.Attribute("title").value_or("");
    node.Checked = CheckedOf(child);
    if (!hasContent && name == "map") {
      node.Kind = CatalogNode::NodeKind::Map;
      node.ID = child.Attribute("id").value_or("");
    } else {
      node.Kind = CatalogNode::NodeKind::Folder;
      ReadImageSettings(child, node);
      if (hasContent) ReadChildren(child, node.Children, depth + 1);
    }
    out.push_back(std::move(node));
  }
}

}  // namespace

CatalogNode CatalogNode::MakeFolder(std::string title, bool checked, std::vector<CatalogNode> children) {
  CatalogNode node;
  node.Kind = NodeKind::Folder;
  node.Title = std::move(title);
  node.Checked = checked;
  node.Children = std::move(children);
  return node;
}

CatalogNode CatalogNode::MakeMap(std::string title, bool checked, std::string id) {
  CatalogNode node;
  node.Kind = NodeKind::Map;
  node.Title = std::move(title);
  node.Checked = checked;
  node.ID = std::move(id);
  return node;
}

CatalogNode CatalogStructure::RootFolder() const {
  CatalogNode root = CatalogNode::MakeFolder(Title, Checked);
  root.Filter = Filter;
  root.Transparency = Transparency;
  root.Smoothing = Smoothing;
  return root;
}

CatalogStructure CatalogStructure::FromXml(std::string_view catalogXml) {
  const Platform::XmlDocument doc = Platform::XmlDocument::Parse(catalogXml);
  // Comes before the root is asked for, so that a document refused as too deep raises the depth
  // error and not the one below.
  CheckDepth(doc, kFromXmlSource);
  if (!doc.HasRoot())
    Platform::Raise(Platform::ObjectNotSet, kFromXmlSource, "The catalog text is empty or not well-formed XML");
  const Platform::XmlNode root = doc.Root();
  CatalogStructure structure;
  structure.Title = root.Attribute("title").value_or("");
  structure.Checked = CheckedOf(root);
  ReadImageSettings(root, structure);
  // The root has depth 0, so its children start at 1, as ComposeCatalog counts them.
  ReadChildren(root, structure.Children, 1);
  return structure;
}

}  // namespace NBRMap
