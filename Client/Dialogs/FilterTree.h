#pragma once
// The check-box tree of countries, regions, states and stations read from the region filter
// file, on which the filter pages pick the areas a storm product is downloaded for. A node's
// key is its area code, its tag the element name; every node can be ticked on its own.
#include <memory>
#include <string>
#include <vector>

#include <QHash>
#include <QString>
#include <QTreeWidget>

namespace Platform {
class XmlNode;
}
namespace NBRConfig {
struct Filter;
}

namespace NBRClient {

class FilterTree : public QTreeWidget {
  Q_OBJECT

 public:
  explicit FilterTree(QWidget* parent = nullptr);

  // Empties the tree and fills it from the file, fully expanded, nesting as in the file.
  // Raises on a file that does not parse, an element without "value" or "title", a code
  // that is no plain area code, a code met twice, or text or comments among the elements;
  // the nodes read before the fault stay.
  void LoadFilterTree(const std::string& path);

  // A new filter from the ticked nodes in tree order, its action left Disabled: a ticked
  // country makes the filter the country alone.
  std::shared_ptr<NBRConfig::Filter> BuildFilter() const;

  // Ticks the nodes of the filter's country, regions and states (and stations when asked);
  // a code without a node is passed over. Letter case does not matter.
  void MarkFilter(const NBRConfig::Filter& filter, bool stations);

  // The node of a code, or null.
  QTreeWidgetItem* Node(const std::string& key) const;
  // Every node, parents before their children, in file order.
  const std::vector<QTreeWidgetItem*>& Nodes() const { return nodes_; }
  static std::string Key(const QTreeWidgetItem* node);
  static std::string Tag(const QTreeWidgetItem* node);

 private:
  void AddFilterNodes(const Platform::XmlNode& element, QTreeWidgetItem* node);
  void Clear();

  std::vector<QTreeWidgetItem*> nodes_;
  QHash<QString, QTreeWidgetItem*> byKey_;  // folded code -> node
};

}  // namespace NBRClient
