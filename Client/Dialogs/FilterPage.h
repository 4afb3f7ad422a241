#pragma once
// The region filter page of one storm product: "Apply filter", Include or Exclude, and the
// tree of states, regions and stations. The storm-cell and observation groups each have one.
#include <memory>
#include <string>

#include <QString>

class QCheckBox;
class QGroupBox;
class QRadioButton;

namespace NBRConfig {
struct Filter;
}

namespace NBRClient {

class FilterTree;

class FilterPage {
 public:
  // Builds the controls, named with the product's prefix ("STObs" gives "STObsFilterCheck"),
  // in the page's frame under the sentence `about`.
  FilterPage(QGroupBox* frame, const QString& prefix, const QString& about);

  // Fills the tree from the filter file, when there is one; raises what the tree raises.
  void LoadTree(const std::string& file);
  // Shows the stored filter: its action and its ticked areas and stations.
  void Load(const NBRConfig::Filter& filter);
  // A new filter from the ticks when the filter is on; switched off, the stored areas stay
  // for the next time it is switched on.
  void Save(std::shared_ptr<NBRConfig::Filter>& filter) const;

  QCheckBox* FilterCheck;
  QRadioButton* IncludeOption;
  QRadioButton* ExcludeOption;
  FilterTree* Tree;
};

}  // namespace NBRClient
