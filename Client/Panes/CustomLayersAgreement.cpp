/*
 * Lets a save go ahead unasked unless the custom layers file loaded in part and was kept aside.
 */
#include "CustomLayersAgreement.h"

#include "MapManager.h"
#include "NotLoadedWholeWords.h"
#include "Prompt.h"

namespace NBRClient {

bool MayWriteCustomLayers(Prompt* prompt, QWidget* window, const QString& title, const NBRMap::MapManager& maps,
                          const std::string& missing, const std::string& writing) {
  // Either condition failing settles the answer as true before a question is built or a prompt is
  // needed.
  if (!maps.LoadedInPart() || !maps.KeptAside()) return true;
  const std::string question = CustomLayersNotLoaded(maps.KeptAside(), missing, writing) + " Save the custom layers file now?";
  return prompt && prompt->AskYesNo(window, title, QString::fromStdString(question));
}

}  // namespace NBRClient
