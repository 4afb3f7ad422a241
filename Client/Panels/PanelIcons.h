#pragma once
// The small icons of the storm data panels, looked up by the keys the lists use ("TOR",
// "SVR", "FFW", "MD", "Outlook", "Cell", "TVS", "Meso", ...). Drawn once and kept.
#include <QIcon>
#include <QString>

namespace NBRClient {

// The icon under the key; an empty icon for a key the panels do not know.
QIcon PanelIcon(const QString& key);
bool HasPanelIcon(const QString& key);

}  // namespace NBRClient
