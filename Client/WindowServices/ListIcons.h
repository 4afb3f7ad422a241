#pragma once
// The small picture of a row in the client's lists (the catalog tree, the download queue):
// the platform's folder icon for "Folder", a storm product's tile, or the platform's file
// icon for a map. Each is made once and shared by every row: a new platform icon per row
// costs tens of KB, and a catalog may hold a hundred thousand maps.
#include <QIcon>
#include <QString>

namespace NBRClient {

const QIcon& ListIcon(const QString& imageKey);

}  // namespace NBRClient
