#pragma once
// The small icons of the storm data panels, looked up by the keys the lists use ("TOR",
// "SVR", "FFW", "MD", "Outlook", "Cell", "TVS", "Meso", ...). Drawn once and kept. Keys that
// stand for a whole product ("MD", "Outlook", "SA", "Cell", "Obs", "METAR", "Report") give that
// product's tile, the same picture as in the catalog, layer and queue panes.
#include <QIcon>
#include <QString>

namespace NBRClient {

// The icon under the key; an empty icon for a key the panels do not know.
QIcon PanelIcon(const QString& key);
bool HasPanelIcon(const QString& key);

}  // namespace NBRClient
