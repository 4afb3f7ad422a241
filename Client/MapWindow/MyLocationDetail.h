#pragma once
// The small frameless prompt that asks for the name of a location just placed on the map.
// Enter keeps the typed name; the discard button in its corner drops the new location.
// Escape means nothing here: the user either names the place or discards it.
#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;

namespace NBRClient {

class MyLocationDetail : public QDialog {
  Q_OBJECT

 public:
  explicit MyLocationDetail(QWidget* parent = nullptr);

  QLabel* Label1 = nullptr;
  QLineEdit* LocationNameText = nullptr;
  // The discard button: PicButton (normal) lies over PicButtonHot (highlighted); the mouse
  // over PicButton hides it and so uncovers the highlighted picture.
  QLabel* PicButton = nullptr;
  QLabel* PicButtonHot = nullptr;

  // Both keep their values from one use of the prompt to the next.
  std::string LocationName;
  bool DeleteLocation = false;

  // Enter in the text box: keeps the name and hides the prompt.
  void ConfirmName();
  // A click on the highlighted discard button.
  void Discard();

  // Any way out but Enter discards the location.
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
};

}  // namespace NBRClient
