#pragma once
// The map card of another user's reported position: icon, callsign, comment, age of the
// report, home or mobile with heading, coordinates, distance, group and radio frequencies,
// and the links to the user's e-mail, web site, chat contact and webcam. Everything shown
// comes from other users, so texts are plain and addresses are checked before anything is
// fetched or handed to the desktop.
#include <functional>
#include <optional>
#include <string>

#include <QColor>
#include <QString>
#include <QUrl>

#include "CardFrame.h"
#include "DateTime.h"
#include "StormTrackingManager.h"  // NBRSTManager::Position (the GPS library has a Position.h too)

class QLabel;

namespace NBRClient {

class PictureDownload;

class PositionDetail : public CardFrame {
  Q_OBJECT

 public:
  // What the links hand to the desktop besides web pages (those go through the card host).
  struct Links {
    // Opens a "mailto:" or "xmpp:" address; false when nothing handles it.
    std::function<bool(const QUrl&)> OpenLink;
    // A warning message box.
    std::function<void(const QString& title, const QString& text)> Warn;
  };
  // Replaces the desktop's own handlers (the defaults).
  static void SetLinks(Links links);

  static constexpr double kIconSize = 720;  // twips, each way

  PositionDetail();
  ~PositionDetail() override;

  // Fills the card from `p` and shows it; the caller has set Left and Top at the position.
  void ShowPosition(const NBRSTManager::Position& p);
  // Shows the built-in icon of `p`, or starts the download of its own picture.
  void LoadIcon(const NBRSTManager::Position& p);

  // ---- Link clicks ----
  void Email_Click();
  void Website_Click();
  void Chat_Click();
  void Webcam_Click();

  // ---- Rules of the fields, shared with the tests ----

  // Green under 60 whole minutes of age, dark red from 60 on.
  static QColor AgeColor(Platform::Date reportUtc, Platform::Date nowUtc);
  // "mailto:" and the address, or none when it could carry more than an address ("?",
  // "&", "%", line breaks or other control characters would add headers or attachments).
  static std::optional<QUrl> MailAddress(const std::string& email);
  // "xmpp:" and the contact, under the same rule.
  static std::optional<QUrl> ChatAddress(const std::string& contact);
  // Where the webcam card goes so that it stands on the same corner of the anchor as a
  // position card at (left, top) with the background `key`.
  struct Corner {
    double Left = 0;
    double Top = 0;
  };
  static Corner WebcamPlace(const std::string& key, double left, double top, double width, double height,
                            double webcamWidth, double webcamHeight);

  // ---- Controls ----
  QLabel* IconImage = nullptr;
  QLabel* Callsign = nullptr;
  QLabel* Comment = nullptr;
  QLabel* LastReport = nullptr;
  QLabel* Location = nullptr;
  QLabel* GroupCode = nullptr;
  QLabel* LatLon = nullptr;
  QLabel* Distance = nullptr;
  QLabel* Frequencies = nullptr;
  QLabel* Chat = nullptr;
  QLabel* Webcam = nullptr;
  QLabel* Email = nullptr;
  QLabel* Website = nullptr;

  // ---- State the links read ----
  std::string mPositionID;
  std::string mEmail;
  std::string mWebsiteURL;
  std::string mWebcamURL;
  std::string mChatID;
  std::string mBackgroundKey;

  // The key of the icon shown: "Icon0".."Icon24", "Loading", "Error" or "Custom" (the user's
  // own picture).
  const QString& IconShown() const { return iconShown_; }
  PictureDownload& HTTP1() const { return *http_; }

 signals:
  // The icon download has ended and its outcome is shown.
  void IconFinished();

 protected:
  void BeforeClose() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* MakeLink(const QString& text, double left, double top, bool rightAligned);
  void SetLink(QLabel* link, const std::string& value, std::string& member);
  void ShowIcon(const QString& key);
  void HTTP1_Disconnected();
  // Places the Location and GroupCode labels side by side from the widths of their texts in
  // their fonts, so that neither covers the other whatever fonts the system has.
  void LayOutLocationRow();

  PictureDownload* http_ = nullptr;
  QString iconShown_;
  bool iconFailed_ = false;
};

}  // namespace NBRClient
