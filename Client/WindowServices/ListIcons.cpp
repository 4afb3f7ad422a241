/*
 * Finds a row's icon in a static cache by its key, or builds and stores it on first use.
 */
#include "ListIcons.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

#include "ProductIcons.h"

namespace NBRClient {

const QIcon& ListIcon(const QString& imageKey) {
  static QHash<QString, QIcon> made;
  if (const auto it = made.constFind(imageKey); it != made.constEnd()) return *it;
  // "Folder" skips the tile lookup; the null icon leads to the style's icon.
  QIcon icon = imageKey == QLatin1String("Folder") ? QIcon() : ProductIcon(imageKey);
  if (icon.isNull())
    icon = QApplication::style()->standardIcon(imageKey == QLatin1String("Folder") ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
  return *made.insert(imageKey, icon);
}

}  // namespace NBRClient
