#include "FilterPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>
#include <set>
#include <string>

#include "Filter.h"
#include "FilterTree.h"
#include "PageLayout.h"
#include "PlainText.h"
#include "Text.h"

namespace NBRClient {

using PageLayout::Named;

FilterPage::FilterPage(QGroupBox* frame, const QString& prefix, const QString& about) {
  auto name = [&prefix](const char* suffix) { return (prefix + suffix).toStdString(); };
  auto* layout = new QVBoxLayout(frame);
  auto* sentence = PlainLabel(about);
  sentence->setWordWrap(true);
  layout->addWidget(sentence);
  FilterCheck = Named<QCheckBox>(name("FilterCheck").c_str(), "Apply filter");
  layout->addWidget(FilterCheck);
  auto* options = Named<QWidget>(name("FilterOptions").c_str());
  auto* row = new QHBoxLayout(options);
  row->setContentsMargins(0, 0, 0, 0);
  IncludeOption = Named<QRadioButton>(name("FilterIncludeOption").c_str(), "Include");
  ExcludeOption = Named<QRadioButton>(name("FilterExcludeOption").c_str(), "Exclude");
  IncludeOption->setChecked(true);
  IncludeOption->setMinimumWidth(128);
  row->addWidget(IncludeOption);
  row->addWidget(ExcludeOption);
  row->addStretch();
  layout->addWidget(options);
  Tree = Named<FilterTree>(name("FilterTree").c_str());
  layout->addWidget(Tree, 1);
}

void FilterPage::LoadTree(const std::string& file) {
  std::error_code missing;
  if (!file.empty() && std::filesystem::is_regular_file(file, missing)) Tree->LoadFilterTree(file);
}

void FilterPage::Load(const NBRConfig::Filter& filter) {
  if (filter.Action == NBRConfig::FilterAction::Include) {
    FilterCheck->setChecked(true);
    IncludeOption->setChecked(true);
  } else if (filter.Action == NBRConfig::FilterAction::Exclude) {
    FilterCheck->setChecked(true);
    ExcludeOption->setChecked(true);
  }
  // Stations too: an Apply keeps only what is ticked.
  Tree->MarkFilter(filter, true);
}

namespace {

// Only places the tree has: one it cannot show cannot have been ticked or unticked.
std::set<std::string> Folded(const NBRConfig::StringCollection& places, const FilterTree* tree) {
  std::set<std::string> folded;
  for (const auto& place : places)
    if (!tree || tree->Node(*place)) folded.insert(Platform::ToLowerAscii(*place));
  return folded;
}

// The same places ticked, whatever their spelling or order in the file; `stored` counts only
// the places the tree lists, or all without one.
bool SamePlaces(const NBRConfig::Filter& made, const NBRConfig::Filter& stored, const FilterTree* tree) {
  const std::string country = !tree || tree->Node(stored.Country) ? stored.Country : std::string();
  return Platform::ToLowerAscii(made.Country) == Platform::ToLowerAscii(country) &&
         Folded(*made.RegionCollection, nullptr) == Folded(*stored.RegionCollection, tree) &&
         Folded(*made.StateCollection, nullptr) == Folded(*stored.StateCollection, tree) &&
         Folded(*made.StationCollection, nullptr) == Folded(*stored.StationCollection, tree);
}

}  // namespace

void FilterPage::Save(std::shared_ptr<NBRConfig::Filter>& filter) const {
  if (FilterCheck->isChecked()) {
    std::shared_ptr<NBRConfig::Filter> made = Tree->BuildFilter();
    // Places the user left as they were are written back as they were read. Switched on here,
    // places the tree lacks were never in use and go.
    const bool wasOn = filter && filter->Action != NBRConfig::FilterAction::Disabled;
    if (filter && SamePlaces(*made, *filter, wasOn ? Tree : nullptr)) made = std::make_shared<NBRConfig::Filter>(*filter);
    made->Action = ExcludeOption->isChecked() ? NBRConfig::FilterAction::Exclude : NBRConfig::FilterAction::Include;
    filter = made;
  } else {
    filter->Action = NBRConfig::FilterAction::Disabled;
  }
}

}  // namespace NBRClient
