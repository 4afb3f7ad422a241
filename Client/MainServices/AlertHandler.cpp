/*
 * Handles an alert as a chain that tests each peer pointer before use: a missing storm manager
 * yields an empty record, and a missing player or perimeter manager only leaves the alert without
 * sound.
 */
#include "AlertHandler.h"

#include "ClientContext.h"
#include "Convert.h"

namespace NBRClient {

void AlertHandler::SAP_OnAlert(std::string& Message, std::string& StormID, std::string& SAType, double&,
                               std::int16_t&, std::string&, std::int16_t&, std::int16_t&, float&) {
  WriteLine(Message);
  if (!Platform::ToBoolean(peers_.settings.Get("Nimbrel 2.5", "LayerSettings", "_SAP", "True"))) return;
  const NBRSTManager::StormItem record =
      peers_.storms ? peers_.storms->SelectItem(StormID) : NBRSTManager::StormItem{};
  if (peers_.sap && peers_.sap->SoundAlarm() && peers_.player) peers_.player->PlayAlertSound(record, StormID, SAType);
}

}  // namespace NBRClient
