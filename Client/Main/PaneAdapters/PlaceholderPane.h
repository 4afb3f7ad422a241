#pragma once
// The pane of a window that this build does not have yet: it keeps the pane's place, key
// and caption in the layout and says that the window is not built yet.
#include <QLabel>

namespace NBRClient {

class PlaceholderPane : public QLabel {
  Q_OBJECT

 public:
  explicit PlaceholderPane(const QString& caption, QWidget* parent = nullptr);
};

}  // namespace NBRClient
