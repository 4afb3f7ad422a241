#pragma once
// The warning list: one row per warning in effect, with its motion, times, counties, issuing
// office and distance from the user; a double click opens the warning's bulletin page.
#include <memory>
#include <optional>

#include <QUrl>

#include "FeedCollection.h"
#include "StormType.h"
#include "SummaryWindow.h"
#include "Warning.h"

namespace NBRClient {

class WarningSummaryWindow : public SummaryWindow {
  Q_OBJECT

 public:
  static const Kind& KindOf();
  // The icon key of a warning or watch type: "TOR", "SVR", "FFW", or none.
  static QString TypeIcon(NBRSTManager::StormType type);

  explicit WarningSummaryWindow(Host host, QWidget* parent = nullptr);

  void STM_OnWarningUpdate(const std::shared_ptr<NBRSTManager::WarningCollection>& WC);
  void STM_OnWarningSelected(const std::shared_ptr<NBRSTManager::Warning>& W);
  void DblClick() override;

  // The bulletin page of the selected warning; an empty address without a selection.
  QUrl BulletinURL() const;
  // The bulletin page of a warning on the maker's web site `site`, the values escaped; no
  // issue time leaves it empty.
  static QUrl BulletinURL(const std::string& site, const std::string& id, const std::string& office,
                          std::optional<Platform::Date> issuedUtc);

 private:
  std::shared_ptr<NBRSTManager::WarningCollection> shown_;
};

}  // namespace NBRClient
