#pragma once
// The look the program's own windows share: the dark background, the product name and the
// program's icon.
class QIcon;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace NBRClient {

// Paints the window in the program's colours and puts the product name at the top of layout.
QLabel* AddBrandHeading(QWidget& window, QVBoxLayout& layout);

// The program's icon: a radar sweep over a storm cell on the program's dark blue.
QIcon ProgramIcon();

// Gives every window and dialog of the program its icon, and a window without a title of
// its own the program's name (instead of the executable's).
void BrandApplication();

}  // namespace NBRClient
