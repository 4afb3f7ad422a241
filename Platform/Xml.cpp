/*
 * Wraps pugixml's tree in a document that owns it and in nodes that are bare handles into it. Text
 * is loaded by copy or in place, and both ways end in Checked, which turns a refused parse into a
 * stored problem and an empty tree. A node keeps nothing alive, so it must not be used once its
 * document is gone or loaded anew. An empty node answers with empty results, so lookups can be
 * chained without a test at each step.
 */
#include "Xml.h"

#include <pugixml.hpp>
#include <sstream>

#include "AtomicFile.h"
#include "Error.h"
#include "RegularFile.h"

namespace Platform {

namespace {
// Depth first through the element descendants of `top` in document order, without
// recursion: `visit(node, depth)` for each node below `top` (its children have depth 1).
template <typename Visit>
void Walk(const pugi::xml_node& top, Visit&& visit) {
  pugi::xml_node node = top.first_child();
  int depth = 1;
  while (node && node != top) {
    visit(node, depth);
    if (node.type() == pugi::node_element && node.first_child()) {
      node = node.first_child();
      ++depth;
      continue;
    }
    // Climbs to the nearest ancestor with a sibling still to visit, but not past `top`, whose own
    // siblings are no part of the walk. In <a><b>x</b>y</a> from a: b at depth 1, x at 2, back up
    // to b, then y at 1.
    while (node != top && !node.next_sibling()) {
      node = node.parent();
      --depth;
    }
    if (node == top) break;
    node = node.next_sibling();
  }
}

// Joins text and CDATA at any depth and passes over comments: <a>x<!--c--><b>y</b></a> gives "xy".
void AppendText(const pugi::xml_node& top, std::string& out) {
  Walk(top, [&out](const pugi::xml_node& node, int) {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) out += node.value();
  });
}

// pugixml's own traversal: one call per node instead of several accessor calls, which
// matters on every load of a large feed.
class DepthWalker : public pugi::xml_tree_walker {
 public:
  // Starts at 1 for the root itself, which traverse does not hand to for_each.
  int deepest = 1;
  bool for_each(pugi::xml_node& node) override {
    // The root's children are at depth 0 here, at level 2 of the document.
    if (depth() + 2 > deepest && node.type() == pugi::node_element) deepest = depth() + 2;
    // False would end the traversal early and leave the depth too small.
    return true;
  }
};

int ElementDepth(const pugi::xml_node& root) {
  if (!root) return 0;
  DepthWalker walker;
  // traverse is not a const member, so it is called on a copy of the handle, which leads to the
  // same node.
  pugi::xml_node top = root;
  top.traverse(walker);
  return walker.deepest;
}
}  // namespace

XmlNode::XmlNode() = default;
XmlNode::XmlNode(const pugi::xml_node& node) : node_(node.internal_object()) {}

// A null pointer gives pugixml's empty node, whose accessors return empty values; that is why the
// methods below do not test for it.
pugi::xml_node XmlNode::Node() const { return pugi::xml_node(node_); }
pugi::xml_node XmlNode::Native() const { return Node(); }

XmlNode::operator bool() const { return static_cast<bool>(Node()); }

XmlNodeKind XmlNode::Kind() const {
  switch (Node().type()) {
    case pugi::node_null: return XmlNodeKind::None;
    case pugi::node_element: return XmlNodeKind::Element;
    case pugi::node_pcdata: return XmlNodeKind::Text;
    case pugi::node_cdata: return XmlNodeKind::CData;
    case pugi::node_comment: return XmlNodeKind::Comment;
    case pugi::node_pi: return XmlNodeKind::ProcessingInstruction;
    case pugi::node_declaration: return XmlNodeKind::Declaration;
    default: return XmlNodeKind::Other;
  }
}

std::string XmlNode::Name() const {
  const pugi::xml_node n = Node();
  switch (n.type()) {
    case pugi::node_pcdata: return "#text";
    case pugi::node_cdata: return "#cdata-section";
    case pugi::node_comment: return "#comment";
    default: return n.name();
  }
}

// A text or CDATA node gives its own value, any other node the text below it; a comment has no
// children and so gives an empty string.
std::string XmlNode::Text() const {
  const pugi::xml_node n = Node();
  if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) return n.value();
  std::string out;
  AppendText(n, out);
  return out;
}

// Only elements match a name: a processing instruction <?name ...?> carries one too.
XmlNode XmlNode::FirstChild(std::string_view name) const {
  for (const pugi::xml_node& child : Node().children())
    if (child.type() == pugi::node_element && name == child.name()) return XmlNode(child);
  return XmlNode();
}

std::vector<XmlNode> XmlNode::ChildNodes() const {
  std::vector<XmlNode> out;
  for (const pugi::xml_node& child : Node().children()) out.emplace_back(child);
  return out;
}

std::vector<XmlNode> XmlNode::ChildElements() const {
  std::vector<XmlNode> out;
  for (const pugi::xml_node& child : Node().children())
    if (child.type() == pugi::node_element) out.emplace_back(child);
  return out;
}

std::vector<XmlNode> XmlNode::ChildElements(std::string_view name) const {
  std::vector<XmlNode> out;
  // pugixml needs a null-terminated name, and the range keeps the pointer to it, so the string
  // must live as long as the loop.
  const std::string wanted(name);
  for (const pugi::xml_node& child : Node().children(wanted.c_str()))
    if (child.type() == pugi::node_element) out.emplace_back(child);
  return out;
}

bool XmlNode::HasChildNodes() const { return static_cast<bool>(Node().first_child()); }

// An absent attribute gives nullopt, one written as a="" an empty string.
std::optional<std::string> XmlNode::Attribute(std::string_view name) const {
  const pugi::xml_attribute attr = Node().attribute(std::string(name).c_str());
  if (!attr) return std::nullopt;
  return std::string(attr.value());
}

std::vector<std::pair<std::string, std::string>> XmlNode::Attributes() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const pugi::xml_attribute& attr : Node().attributes()) out.emplace_back(attr.name(), attr.value());
  return out;
}

// The views point into the tree's own strings: they hold while the document lives and the
// attributes stay unchanged. Counting first lets the vector allocate once.
std::vector<std::pair<std::string_view, std::string_view>> XmlNode::AttributeViews() const {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  const pugi::xml_node n = Node();
  size_t count = 0;
  for (auto it = n.attributes_begin(); it != n.attributes_end(); ++it) ++count;
  out.reserve(count);
  for (const pugi::xml_attribute& attr : n.attributes()) out.emplace_back(attr.name(), attr.value());
  return out;
}

XmlDocument::XmlDocument() : doc_(std::make_unique<pugi::xml_document>()) {}
XmlDocument::~XmlDocument() = default;
// Moving hands over the tree on the heap without copying its nodes, so handles taken before the
// move stay good.
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

namespace {
// Keep a value made only of blanks (a password of spaces) as it was written.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_ws_pcdata_single;
}

void XmlDocument::Load(std::string_view text) {
  // load_buffer parses a copy, so the caller's text may go right after the call.
  Checked(doc_->load_buffer(text.data(), text.size(), kParseOptions));
}

unsigned XmlDocument::ParseOptions() { return kParseOptions; }

void XmlDocument::LoadInPlace(std::unique_ptr<std::string> text, std::optional<XmlEncoding> encoding) {
  // The parser writes into this buffer and the tree's names and values may point into it, so the
  // document keeps it. Held through a pointer, its characters stay in place when the document is
  // moved, even those of a short string.
  text_ = std::move(text);
  const pugi::xml_encoding read = !encoding                       ? pugi::encoding_auto
                                  : *encoding == XmlEncoding::Utf8 ? pugi::encoding_utf8
                                                                  : pugi::encoding_latin1;
  Checked(doc_->load_buffer_inplace(text_->data(), text_->size(), kParseOptions, read));
  // A refused parse has reset the tree, so nothing points into the buffer any more and it can be
  // freed.
  if (!doc_->document_element()) text_.reset();
}

void XmlDocument::Checked(const pugi::xml_parse_result& result) {
  if (!result) {
    // Drops what was parsed before the error, so that HasRoot is false and no half-read document
    // is used.
    doc_->reset();
    problem_ = std::string("not well-formed XML: ") + result.description() + " at offset " +
               std::to_string(result.offset);
    return;
  }
  if (!doc_->document_element()) {
    problem_ = "no root element";
    return;
  }
  // Exactly kMaxDepth levels are still accepted. A deeper document is dropped like a malformed
  // one, with `tooDeep_` to tell the two apart.
  if (Depth() > kMaxDepth) {
    doc_->reset();
    tooDeep_ = true;
    problem_ = "elements nested deeper than " + std::to_string(kMaxDepth) + " levels";
  }
}

XmlDocument XmlDocument::LoadFile(const std::filesystem::path& path) {
  XmlDocument doc;
  auto text = std::make_unique<std::string>();
  try {
    *text = ReadRegularFile(path);
  } catch (const Error& e) {
    // A file that cannot be read is reported like one that cannot be parsed: no root, and the
    // reason in `problem_`. Exceptions other than Error go on to the caller.
    doc.problem_ = e.Description();
    return doc;
  }
  doc.LoadInPlace(std::move(text));
  return doc;
}

XmlDocument XmlDocument::Parse(std::string_view text) {
  XmlDocument doc;
  doc.Load(text);
  return doc;
}

XmlDocument XmlDocument::Parse(std::string&& text, XmlEncoding encoding) {
  XmlDocument doc;
  doc.LoadInPlace(std::make_unique<std::string>(std::move(text)), encoding);
  return doc;
}

int XmlDocument::Depth() const { return ElementDepth(doc_->document_element()); }

bool XmlDocument::HasRoot() const { return static_cast<bool>(doc_->document_element()); }

XmlNode XmlDocument::Root() const { return XmlNode(doc_->document_element()); }

std::string XmlDocument::Text() const {
  std::ostringstream out;
  // The tree is indented anew with tabs, so the result need not match the loaded text byte for
  // byte.
  doc_->save(out, "\t", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

std::string XmlEscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Quotes are replaced after the text escapes, so the '&' of "&quot;" is not escaped again: a"&b
// becomes a&quot;&amp;b. Single quotes stay, so the value belongs between double quotes.
std::string XmlEscapeAttribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : XmlEscapeText(text)) {
    if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

}  // namespace Platform
