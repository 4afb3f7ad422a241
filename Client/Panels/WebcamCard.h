#pragma once
// The map card of another user's webcam: the picture, fetched into Temp, with its age from
// the server's "Last-Modified" date, fetched again at the first check (every 5 s) after more
// than a minute has passed since the last picture arrived. The card checks and fetches only
// while it is shown.
#include <string>

#include <QString>

#include "CardFrame.h"
#include "DateTime.h"

class QLabel;
class QTimer;

namespace NBRClient {

class PictureDownload;

class WebcamDetail : public CardFrame {
  Q_OBJECT

 public:
  static constexpr int kCheckMs = 5000;
  static constexpr int kRefreshSeconds = 60;

  WebcamDetail();
  ~WebcamDetail() override;

  // Shows the webcam of `callsign` (the position's `ID` names the file) at `address`: ends a
  // transfer and a wait of the user shown before, then fetches the picture.
  void ShowWebcam(const std::string& callsign, const std::string& id, const std::string& address);
  // Sets the background picture (the position card's corner).
  void SetBackground(const std::string& key) { SetPicture(key); }

  // One check of the refresh timer.
  void Timer1_Timer();

  // ---- Controls ----
  QLabel* Webcam = nullptr;
  QLabel* LastReport = nullptr;
  QLabel* LastReport2 = nullptr;
  QLabel* WebcamPic = nullptr;
  QTimer* Timer1 = nullptr;
  PictureDownload& HTTP1() const { return *http_; }

  // UTC time at which the last picture arrived (0 before the first).
  Platform::Date mLastPicture = 0;

 signals:
  // A download has ended and its outcome is shown.
  void PictureFinished();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  // Writes the caption and its shadow.
  void SetCaption(const std::string& text);
  void HTTP1_Disconnected(int status);
  void HTTP1_Error(int code, const QString& why);
  void HTTP1_Header(const QDateTime& lastModified);

  PictureDownload* http_ = nullptr;
  bool failed_ = false;  // the transfer that ends next failed, and said why
};

}  // namespace NBRClient
