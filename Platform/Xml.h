#pragma once
// A thin XML DOM over pugixml. Loading never yields a partial tree: a missing, unreadable
// or malformed file gives a document without a root element, and the first step that needs
// the root fails. Attributes tell absent apart from empty. Nesting deeper than any file of
// the system needs is refused at load, so no reader walks a hostile depth; nothing here
// recurses per level.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pugi {
struct xml_parse_result;
class xml_document;
class xml_node;
struct xml_node_struct;
}  // namespace pugi

namespace Platform {

// How a document's bytes are read where the reader has decided it (a storm feed's count and
// parse must see the same characters): never guessed from the bytes.
enum class XmlEncoding { Utf8, Latin1 };

enum class XmlNodeKind { None, Element, Text, CData, Comment, ProcessingInstruction, Declaration, Other };

class XmlNode {
 public:
  XmlNode();
  explicit XmlNode(const pugi::xml_node& node);

  explicit operator bool() const;
  XmlNodeKind Kind() const;
  bool IsElement() const { return Kind() == XmlNodeKind::Element; }
  std::string Name() const;
  // The text of the node and all its descendants, as a DOM's "text" gives it.
  std::string Text() const;
  // The first child element with that name (exact case), or a null node.
  XmlNode FirstChild(std::string_view name) const;
  std::vector<XmlNode> ChildNodes() const;
  std::vector<XmlNode> ChildElements() const;
  std::vector<XmlNode> ChildElements(std::string_view name) const;
  bool HasChildNodes() const;
  std::optional<std::string> Attribute(std::string_view name) const;
  std::vector<std::pair<std::string, std::string>> Attributes() const;
  // The same without copies: views into the document, valid while it lives. For readers
  // that look at many attributes of many elements.
  std::vector<std::pair<std::string_view, std::string_view>> AttributeViews() const;
  // The pugixml node itself, for readers that walk large documents in place (they include
  // <pugixml.hpp>).
  pugi::xml_node Native() const;

 private:
  pugi::xml_node_struct* node_ = nullptr;  // valid while its document lives
  pugi::xml_node Node() const;
};

class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;

  // Elements may nest this deep (the root is level 1); a deeper document has no root.
  static constexpr int kMaxDepth = 256;

  // Reads only a regular file (a FIFO or a device gives no root, without blocking).
  static XmlDocument LoadFile(const std::filesystem::path& path);
  static XmlDocument Parse(std::string_view text);
  // Parses `text` where it lies, read in `encoding`; the document keeps it.
  static XmlDocument Parse(std::string&& text, XmlEncoding encoding);
  // The parser's options, for a check that parses as the documents here are parsed.
  static unsigned ParseOptions();

  bool HasRoot() const;
  // Why the document has no root ("" when it has one or was never loaded).
  const std::string& Problem() const { return problem_; }
  // The deepest level of element nesting: 1 for a root alone, 0 without a root.
  int Depth() const;
  // True when the document was refused for nesting deeper than kMaxDepth.
  bool TooDeep() const { return tooDeep_; }
  XmlNode Root() const;  // a null node when there is none
  // The serialised document.
  std::string Text() const;

 private:
  void Load(std::string_view text);
  // Parses the text where it lies (a file's text is not copied again); the document keeps it.
  void LoadInPlace(std::unique_ptr<std::string> text, std::optional<XmlEncoding> encoding = std::nullopt);
  void Checked(const pugi::xml_parse_result& result);

  std::unique_ptr<std::string> text_;  // declared first: the tree points into it
  std::unique_ptr<pugi::xml_document> doc_;
  std::string problem_;
  bool tooDeep_ = false;
};

// Escaping for text composed by hand: character data, and attribute values in double quotes.
std::string XmlEscapeText(std::string_view text);
std::string XmlEscapeAttribute(std::string_view text);

}  // namespace Platform
