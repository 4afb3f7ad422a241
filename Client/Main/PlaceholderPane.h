#pragma once
// An empty pane for a window that this build does not have yet: it keeps the pane's place,
// key and caption in the layout.
#include <QLabel>

namespace NBRClient {

class PlaceholderPane : public QLabel {
  Q_OBJECT

 public:
  explicit PlaceholderPane(const QString& caption, QWidget* parent = nullptr);
};

}  // namespace NBRClient
