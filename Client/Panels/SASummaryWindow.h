#pragma once
// The storm cell table: one row per radar storm cell with its station, position, motion,
// reflectivity, hail and rotation attributes and its distance from the user.
#include <memory>

#include "FeedCollection.h"
#include "StormAttribute.h"
#include "SummaryWindow.h"

namespace NBRClient {

class SASummaryWindow : public SummaryWindow {
  Q_OBJECT

 public:
  static const Kind& KindOf();

  explicit SASummaryWindow(Host host, QWidget* parent = nullptr);

  void STM_OnStormAttributesUpdate(const std::shared_ptr<NBRSTManager::StormAttributeCollection>& WC);
  void STM_OnStormAttributesSelected(const std::shared_ptr<NBRSTManager::StormAttribute>& W);

  // The feature columns of a cell: the first "MESO" or "3D SHR" detection, else the last
  // detection's feature; the first "TVS", else the last TVS detection's feature.
  static std::string MesoFeature(NBRSTManager::StormAttribute& cell);
  static std::string TVSFeature(NBRSTManager::StormAttribute& cell);
};

}  // namespace NBRClient
