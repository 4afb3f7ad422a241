/*
 * Reads an XML file of nested areas into a tree of check boxes and turns ticks into a filter and
 * back. LoadFilterTree checks and adds the elements recursively, filling two indexes beside the
 * tree: nodes_ in file order, which BuildFilter walks, and byKey_ by lower-case code, which Node
 * and MarkFilter look up. Both hold plain pointers to items the tree owns, so they must be emptied
 * whenever the tree is. Code and element name travel with each item as data under two roles of
 * their own.
 */
#include "FilterTree.h"

#include <QHeaderView>

#include "Error.h"
#include "Filter.h"
#include "Xml.h"

namespace NBRClient {

namespace {

constexpr char kFilterTreeSource[] = "FilterTree:LoadFilterTree";
constexpr int kFilterKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;

// Storing and looking up both go through this, so "tx" finds "TX". Key still gives the spelling of
// the file.
QString Folded(const std::string& key) { return QString::fromStdString(key).toLower(); }

// Codes go into download addresses: letters, digits and a few marks only.
bool IsAreaCode(const std::string& code) {
  if (code.empty() || code.size() > 64) return false;
  for (const char c : code) {
    // Plain ASCII ranges do not depend on the locale and refuse the bytes of accented letters.
    // "US-TX" passes; "US TX" and "US/TX" do not.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// Raises only when the attribute is absent. An empty one is returned: an empty "value" then fails
// IsAreaCode, while an empty "title" is accepted.
std::string Required(const Platform::XmlNode& element, const char* attribute) {
  const std::optional<std::string> value = element.Attribute(attribute);
  if (!value)
    Platform::Raise(Platform::InvalidArgument, kFilterTreeSource,
                    "The <" + element.Name() + "> element has no \"" + attribute + "\" attribute");
  return *value;
}

}  // namespace

FilterTree::FilterTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  // Spares Qt measuring each row, which counts with thousands of them; it holds only while all
  // rows are equally high.
  setUniformRowHeights(true);
  header()->setStretchLastSection(true);
}

std::string FilterTree::Key(const QTreeWidgetItem* node) {
  return node ? node->data(0, kFilterKeyRole).toString().toStdString() : std::string();
}

std::string FilterTree::Tag(const QTreeWidgetItem* node) {
  return node ? node->data(0, kTagRole).toString().toStdString() : std::string();
}

QTreeWidgetItem* FilterTree::Node(const std::string& key) const { return byKey_.value(Folded(key), nullptr); }

void FilterTree::Clear() {
  // Deletes the items, so the pointers in both indexes dangle until they are emptied too.
  clear();
  nodes_.clear();
  byKey_.clear();
}

void FilterTree::LoadFilterTree(const std::string& path) {
  // Comes before the reading, so a file that cannot be parsed leaves an empty tree, not the
  // previous one.
  Clear();
  const Platform::XmlDocument document = Platform::XmlDocument::LoadFile(path);
  if (!document.HasRoot())
    Platform::Raise(Platform::InvalidArgument, kFilterTreeSource,
                    "\"" + path + "\" cannot be read or is not a well-formed XML file (" + document.Problem() + ")");
  // Thousands of stations: the nodes are built apart from the tree and join it at once,
  // also when a fault ends the reading, so that what was read stays.
  auto* top = new QTreeWidgetItem;
  // AddFilterNodes expects an item already made tickable; it does the same for each child before
  // descending. Without a check state an item shows no box.
  top->setFlags(top->flags() | Qt::ItemIsUserCheckable);
  top->setCheckState(0, Qt::Unchecked);
  struct Join {
    FilterTree* tree;
    QTreeWidgetItem* top;
    // Runs on a normal return and while an exception unwinds. With nodes_ empty the root itself
    // was refused, and as the tree never took over the item, it is deleted here.
    ~Join() {
      // A document element without its code adds nothing.
      if (tree->nodes_.empty()) {
        delete top;
        return;
      }
      tree->setUpdatesEnabled(false);
      tree->addTopLevelItem(top);
      tree->expandAll();
      tree->setUpdatesEnabled(true);
    }
  } join{this, top};
  AddFilterNodes(document.Root(), top);
}

void FilterTree::AddFilterNodes(const Platform::XmlNode& element, QTreeWidgetItem* node) {
  const std::string key = Required(element, "value");
  const std::string title = Required(element, "title");
  if (!IsAreaCode(key))
    Platform::Raise(Platform::InvalidArgument, kFilterTreeSource,
                    "The area code \"" + key + "\" holds characters other than letters, digits, \"-\", \"_\" and \".\"");
  const QString folded = Folded(key);
  // A second item under the same code would replace the first in byKey_, and MarkFilter could then
  // reach only one of them.
  if (byKey_.contains(folded))
    Platform::Raise(Platform::KeyAlreadyExists, kFilterTreeSource, "The area code \"" + key + "\" occurs twice");
  node->setText(0, QString::fromStdString(title));
  node->setData(0, kFilterKeyRole, QString::fromStdString(key));
  node->setData(0, kTagRole, QString::fromStdString(element.Name()));
  byKey_.insert(folded, node);
  // Entered before its children, so nodes_ has parents first: a country US holding TX with station
  // KDFW, then OK, gives US, TX, KDFW, OK. BuildFilter thus meets a country before the areas
  // inside it.
  nodes_.push_back(node);
  for (const Platform::XmlNode& child : element.ChildNodes()) {
    if (!child.IsElement()) {
      // Layout whitespace between elements is no content.
      if (child.Kind() == Platform::XmlNodeKind::Text && IsBlank(child.Text())) continue;
      Platform::Raise(Platform::InvalidArgument, kFilterTreeSource,
                      "The <" + element.Name() + " value=\"" + key + "\"> element holds something other than elements");
    }
    auto* added = new QTreeWidgetItem(node);
    added->setFlags(added->flags() | Qt::ItemIsUserCheckable);
    added->setCheckState(0, Qt::Unchecked);
    AddFilterNodes(child, added);
  }
}

std::shared_ptr<NBRConfig::Filter> FilterTree::BuildFilter() const {
  auto filter = std::make_shared<NBRConfig::Filter>();
  for (const QTreeWidgetItem* node : nodes_) {
    // Ticks do not pass between parent and child, so a ticked state and a ticked station within it
    // are both listed. An element name other than the four below adds nothing.
    if (node->checkState(0) != Qt::Checked) continue;
    const QString tag = node->data(0, kTagRole).toString().toLower();
    const std::string key = Key(node);
    if (tag == "country") {
      // The whole country: nothing else is asked for.
      filter->Country = key;
      return filter;
    }
    if (tag == "region")
      filter->RegionCollection->Add(std::make_shared<std::string>(key));
    else if (tag == "state")
      filter->StateCollection->Add(std::make_shared<std::string>(key));
    else if (tag == "station")
      filter->StationCollection->Add(std::make_shared<std::string>(key));
  }
  return filter;
}

void FilterTree::MarkFilter(const NBRConfig::Filter& filter, bool stations) {
  // Only sets ticks and never clears any, so marking a second filter adds to the first. To show
  // one filter exactly, start from a freshly loaded tree.
  auto tick = [this](const std::string& key) {
    if (QTreeWidgetItem* node = Node(key)) node->setCheckState(0, Qt::Checked);
  };
  if (!filter.Country.empty()) tick(filter.Country);
  for (const auto& region : *filter.RegionCollection) tick(*region);
  for (const auto& state : *filter.StateCollection) tick(*state);
  if (stations)
    for (const auto& station : *filter.StationCollection) tick(*station);
}

}  // namespace NBRClient
