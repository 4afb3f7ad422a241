#pragma once
// The hover button: a rounded rectangle over a storm element under the mouse that, after a
// pause, names the element, then goes away; a click on it selects the element. One per
// process; it never takes the keyboard from the map.
#include <chrono>
#include <cstdint>
#include <string>

#include <QRect>
#include <QWidget>

class QLabel;
class QTimer;

namespace NBRClient {

class DetailButton : public QWidget {
  Q_OBJECT

 public:
  DetailButton();

  // The one hover button, made on first use; Unload destroys it.
  static DetailButton& Instance();
  static void Unload();

  // Shows a buttonWidth x buttonHeight pixel rectangle centred on centerX and placed by
  // centerY (screen twips); `descriptor` is the caption, `ElementID` what a click selects
  // (empty: the click only hides the button).
  void ShowButton(std::int32_t centerX, std::int32_t centerY, std::int16_t buttonWidth, std::int16_t buttonHeight,
                  bool blnFill, const std::string& descriptor, const std::string& ElementID);
  // The timer's tick: the caption first, then hidden.
  void Timer1_Timer();
  // A click on the drawn parts: select the kept element, then hide.
  void Button_Click();

  // ---- State other code and tests read ----
  QLabel* DescriptorLabel = nullptr;
  QTimer* Timer1 = nullptr;
  const std::string& ElementID() const { return elementID_; }
  // The two rounded rectangles and the window, in twips (window: on the screen).
  QRect Shape1() const { return shape1_; }
  QRect Shape2() const { return shape2_; }
  bool Filled() const { return filled_; }
  QRect WindowTwips() const { return window_; }
  // When the running timer ticks next, by the host's clock.
  std::chrono::system_clock::time_point NextTick() const { return nextTick_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::chrono::system_clock::time_point Now() const;
  void Reshape();

  std::string elementID_;
  QRect shape1_;
  QRect shape2_;
  QRect window_;
  bool filled_ = false;
  std::chrono::system_clock::time_point nextTick_;
};

}  // namespace NBRClient
