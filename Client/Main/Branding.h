#pragma once
// The look the program's own windows share: the dark background and the product name.
class QLabel;
class QVBoxLayout;
class QWidget;

namespace NBRClient {

// Paints the window in the program's colours and puts the product name at the top of layout.
QLabel* AddBrandHeading(QWidget& window, QVBoxLayout& layout);

}  // namespace NBRClient
