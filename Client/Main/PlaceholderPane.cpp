/*
 * Builds a disabled label without text that carries its caption only as the accessible name.
 */
#include "PlaceholderPane.h"

namespace NBRClient {

PlaceholderPane::PlaceholderPane(const QString& caption, QWidget* parent) : QLabel(parent) {
  setObjectName("Placeholder");
  setAccessibleName(caption);
  setAlignment(Qt::AlignCenter);
  setMinimumSize(120, 60);
  setEnabled(false);
}

}  // namespace NBRClient
