#pragma once
// Whether a change the user made to the custom layers may be written to the custom-layers file.
#include <QString>

#include <string>

class QWidget;

namespace NBRMap {
class MapManager;
}

namespace NBRClient {

class Prompt;

// After a custom-layers file that did not load whole, a save writes it without the layers that
// did not load: the user is asked first, in `window` under `title`, in the perimeter file's
// words (`missing`, `writing`: CustomLayersNotLoaded). True where nothing would be given up
// (the file loaded whole, or was written since; one no copy could be made of is not written
// at all, as the save tells) or the user said Yes; without a prompt nobody agrees.
bool MayWriteCustomLayers(Prompt* prompt, QWidget* window, const QString& title, const NBRMap::MapManager& maps,
                          const std::string& missing, const std::string& writing);

}  // namespace NBRClient
