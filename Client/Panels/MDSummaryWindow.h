#pragma once
// The mesoscale discussion list: one row per discussion with its subject, times and number;
// a double click opens the discussion at the Storm Prediction Center.
#include <memory>

#include <QUrl>

#include "FeedCollection.h"
#include "MD.h"
#include "SummaryWindow.h"

namespace NBRClient {

class MDSummaryWindow : public SummaryWindow {
  Q_OBJECT

 public:
  static const Kind& KindOf();
  // The list's own subject texts (they differ from MD::MDTypeString).
  static QString TypeText(NBRSTManager::MDStormType type);

  explicit MDSummaryWindow(Host host, QWidget* parent = nullptr);

  void STM_OnMDUpdate(const std::shared_ptr<NBRSTManager::MDCollection>& WC);
  void STM_OnMDSelected(const std::shared_ptr<NBRSTManager::MD>& W);
  void DblClick() override;

  // The page of the selected discussion; an empty address without a selection.
  QUrl DiscussionURL() const;
};

}  // namespace NBRClient
