#include "PlaceholderPane.h"

#include "PlainText.h"

namespace NBRClient {

PlaceholderPane::PlaceholderPane(const QString& caption, QWidget* parent) : QLabel(parent) {
  setObjectName("Placeholder");
  setAccessibleName(caption);
  MakePlain(this);
  // Says what will be here, so an empty pane is not taken for a fault.
  setText(caption + "\nnot built yet");
  setWordWrap(true);
  setAlignment(Qt::AlignCenter);
  setMinimumSize(120, 60);
  setEnabled(false);
}

}  // namespace NBRClient
