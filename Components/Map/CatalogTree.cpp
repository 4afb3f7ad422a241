/*
 * Carries folder settings between catalog nodes and the text tags of tree nodes. Writing a tag
 * joins escaped attributes behind "Folder|"; reading wraps that text in a folder element and
 * parses it as XML. The tag cannot tell an unset filter from an empty one, so FilterInherited
 * travels beside it and ApplyFolderSettings puts the two together again.
 */
#include "CatalogTree.h"

#include "CatalogRules.h"
#include "Convert.h"
#include "Error.h"
#include "Xml.h"
#include "XmlText.h"

namespace NBRMap {

namespace {

constexpr const char* kSource = "CatalogTree";

std::string AttributeText(const char* name, std::string_view value) {
  return std::string(name) + "=\"" + EscapeXmlAttribute(value) + "\"";
}

}  // namespace

// Only the beginning is compared, so "Folder", "Folder|" and "Folder2" pass, while a shorter tag
// such as "Fold" fails.
bool IsFolderTag(std::string_view tag) { return tag.substr(0, kFolderTag.size()) == kFolderTag; }

// A transparency of 30 alone gives Folder|filter="" transparency="30" smoothing="".
std::string FolderAttributeTag(const CatalogNode& folder) {
  std::string tag = std::string(kFolderTag) + "|";
  tag += AttributeText("filter", folder.Filter.value_or(""));
  tag += " " + AttributeText("transparency", folder.Transparency ? Platform::FromInteger(*folder.Transparency) : "");
  tag += " " + AttributeText("smoothing", folder.Smoothing ? Platform::FromInteger(*folder.Smoothing) : "");
  return tag;
}

std::string FolderTag(const CatalogNode& folder) {
  if (!folder.Filter && !folder.Transparency && !folder.Smoothing) return std::string(kFolderTag) + "|";
  return FolderAttributeTag(folder);
}

std::string LoadedFolderTag(const Platform::XmlNode& element, bool& filterInherited) {
  CatalogNode values;
  values.Filter = element.Attribute("filter");
  // Set before the early return, so that it is filled in for the short tag too.
  filterInherited = !values.Filter;
  if (element.AttributeViews().size() < 3) return std::string(kFolderTag) + "|";
  if (const auto transparency = element.Attribute("transparency")) values.Transparency = FolderNumber(*transparency);
  if (const auto smoothing = element.Attribute("smoothing")) values.Smoothing = FolderNumber(*smoothing);
  return FolderAttributeTag(values);
}

void ApplyFolderTag(std::string_view tag, CatalogNode& folder) {
  const auto bar = tag.find('|');
  // A tag with nothing after the bar leaves the folder's values as they are; otherwise all three
  // are overwritten, a missing one with unset.
  if (bar == std::string_view::npos || bar + 1 == tag.size()) return;
  // The text after the bar is attribute text: let the XML parser read and unescape it.
  const Platform::XmlDocument doc = Platform::XmlDocument::Parse("<folder " + std::string(tag.substr(bar + 1)) + "/>");
  if (!doc.HasRoot())
    Platform::Raise(Platform::TypeMismatch, kSource, "The folder settings \"" + std::string(tag) + "\" are not valid");
  const Platform::XmlNode element = doc.Root();
  const auto number = [&](const char* name) -> std::optional<std::int16_t> {
    const auto value = element.Attribute(name);
    // FolderAttributeTag writes an unset number as empty text, so empty text must read back as
    // unset and not reach the conversion.
    if (!value || value->empty()) return std::nullopt;
    return Platform::ToInteger(*value);
  };
  folder.Filter = element.Attribute("filter");
  folder.Transparency = number("transparency");
  folder.Smoothing = number("smoothing");
}

void ApplyFolderSettings(const CatalogTreeItem& item, CatalogNode& folder) {
  ApplyFolderTag(item.Tag, folder);
  // With filter="" in the tag, FilterInherited true ends with no filter, and false keeps the empty
  // one as the folder's own.
  if (item.FilterInherited && folder.Filter && folder.Filter->empty()) folder.Filter.reset();
}

namespace detail {

std::optional<CatalogNode> StructureNode(const CatalogTreeItem& item, bool hasChildren,
                                         std::vector<CatalogNode> children) {
  // An empty folder is written too: leaving it out would drop it at the next save.
  if (hasChildren || IsFolderTag(item.Tag)) {
    // Children decide before the tag does: a node tagged "Map" that has children becomes a folder,
    // and its key is not used.
    CatalogNode folder = CatalogNode::MakeFolder(item.Text, item.Checked, std::move(children));
    ApplyFolderSettings(item, folder);
    return folder;
  }
  if (item.Tag == kMapTag) return CatalogNode::MakeMap(item.Text, item.Checked, item.Key);
  return std::nullopt;
}

}  // namespace detail

}  // namespace NBRMap
