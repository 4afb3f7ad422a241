#pragma once
// The watch list: one row per watch with its type, times and number; a double click opens
// the watch's page at the Storm Prediction Center.
#include <memory>

#include <QUrl>

#include "FeedCollection.h"
#include "SummaryWindow.h"
#include "Watch.h"

namespace NBRClient {

class WatchSummaryWindow : public SummaryWindow {
  Q_OBJECT

 public:
  static const Kind& KindOf();

  explicit WatchSummaryWindow(Host host, QWidget* parent = nullptr);

  void STM_OnWatchUpdate(const std::shared_ptr<NBRSTManager::WatchCollection>& WC);
  void STM_OnWatchSelected(const std::shared_ptr<NBRSTManager::Watch>& W);
  void DblClick() override;

  // The page of the selected watch; an empty address without a selection.
  QUrl WatchURL() const;
};

}  // namespace NBRClient
