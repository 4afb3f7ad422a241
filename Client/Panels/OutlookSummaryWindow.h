#pragma once
// The convective outlook list: one row per risk area with its category and times; a double
// click opens the day-one outlook at the Storm Prediction Center.
#include <memory>

#include <QUrl>

#include "FeedCollection.h"
#include "Outlook.h"
#include "SummaryWindow.h"

namespace NBRClient {

class OutlookSummaryWindow : public SummaryWindow {
  Q_OBJECT

 public:
  static const Kind& KindOf();
  static QString TypeText(NBRSTManager::OutlookStormType type);
  // The day-one outlook page, whatever row is selected.
  static QUrl OutlookURL();

  explicit OutlookSummaryWindow(Host host, QWidget* parent = nullptr);

  void STM_OnOutlookUpdate(const std::shared_ptr<NBRSTManager::OutlookCollection>& WC);
  void STM_OnOutlookSelected(const std::shared_ptr<NBRSTManager::Outlook>& W);
  void DblClick() override;
};

}  // namespace NBRClient
