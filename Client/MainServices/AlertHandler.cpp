#include "AlertHandler.h"

#include "ClientContext.h"
#include "Convert.h"

namespace NBRClient {

AlertHandler::AlertHandler(Peers peers) : peers_(std::move(peers)) {
  if (!peers_.sap) return;
  connection_ = Platform::ScopedConnection(
      peers_.sap->OnAlert,
      peers_.sap->OnAlert.Connect([this](std::string& message, std::string& id, std::string& type, double& distance,
                                         std::int16_t& direction, std::string& label, std::int16_t& stormDirection,
                                         std::int16_t& stormSpeed, float& eta) {
        SAP_OnAlert(message, id, type, distance, direction, label, stormDirection, stormSpeed, eta);
      }));
}

void AlertHandler::SAP_OnAlert(std::string& Message, std::string& StormID, std::string& SAType, double&,
                               std::int16_t&, std::string&, std::int16_t&, std::int16_t&, float&) {
  WriteLine(Message);
  if (!Platform::ToBoolean(peers_.settings.Get("Nimbrel 2.5", "LayerSettings", "_SAP", "True"))) return;
  const NBRSTManager::StormItem record =
      peers_.storms ? peers_.storms->SelectItem(StormID) : NBRSTManager::StormItem{};
  if (peers_.sap && peers_.sap->SoundAlarm() && peers_.player) peers_.player->PlayAlertSound(record, StormID, SAType);
}

}  // namespace NBRClient
