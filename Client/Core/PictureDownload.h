#pragma once
// Fetches one picture of another user (an icon, a webcam shot) into a file of Temp on the
// user-interface thread. Whatever the address or the server does, the transfer stays
// bounded: http and https only (redirects too, each taken on its headers without reading its
// body), a size cap on every byte received, a bounded read buffer, a time-out for the whole
// transfer, and a picture decoded only after its declared size has been checked. A new get
// ends the running one, and nothing of an ended transfer is reported afterwards.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace NBRClient {

class PictureDownload : public QObject {
  Q_OBJECT

 public:
  struct Limits {
    std::int64_t MaxBytes = 2 * 1024 * 1024;
    int TimeoutMs = 30000;
    // Pictures wider or higher than this are refused before they are decoded.
    int MaxSide = 4096;
  };
  // Error codes of the `Error` signal that are not HTTP status codes.
  static constexpr int kTooLarge = 63;
  static constexpr int kTimedOut = 28;
  static constexpr int kNotWritten = 75;
  static constexpr int kRefused = 5;
  static constexpr int kNoPicture = 481;

  explicit PictureDownload(QObject* parent = nullptr);
  PictureDownload(Limits limits, QObject* parent);
  ~PictureDownload() override;

  // Starts a get of `address` into `target`, ending the running transfer first. The target
  // is removed at once, so a failed download leaves no picture of an earlier one; its folder
  // is made when the picture arrives. Raises
  // error 5 when the address is not an http or https address with a host.
  void Get(const QUrl& address, const std::filesystem::path& target);
  // Ends the running transfer; none of its signals follows.
  void Interrupt();
  // True while a transfer runs (the action state is not idle).
  bool Busy() const;

  // Bytes received in the transfer so far, over all its requests (redirects too): they all
  // count against the size cap.
  std::int64_t Received() const { return earlierHops_ + hopReceived_; }

  const QUrl& Address() const { return address_; }
  const std::filesystem::path& Target() const { return target_; }

  // The picture of a finished download, or a null image after the reason has been written
  // to the console (missing file, not a picture, too large).
  QImage LoadPicture() const;
  static QImage LoadPicture(const std::filesystem::path& file, int maxSide);

  // ---- Address and file rules the cards share ----

  // A web address typed by a user: kept when it names a scheme (in any case), otherwise with
  // "http://" in front; none unless the result is http or https with a host.
  static std::optional<QUrl> WebAddress(const QString& text);
  // "Temp/<stem><suffix>" under the program folder, where the stem is the ID itself when it
  // may name a file (letters, digits, "_", "-", ".", no leading "." and no ".."), otherwise
  // a hash of it, so that no ID reaches outside Temp or names another user's file.
  static std::filesystem::path TempFile(const std::filesystem::path& programFolder, std::string_view id,
                                        std::string_view suffix);
  static std::string FileStem(std::string_view id);

 signals:
  // The reply's headers have arrived; `lastModified` is the parsed "Last-Modified" date
  // (any case of the name), invalid when absent or not a date.
  void Headers(const QDateTime& lastModified);
  // The transfer failed: an HTTP status of 400 or more, or one of the codes above, or the
  // network layer's own number. `Disconnected` follows.
  void Error(int code, const QString& description);
  // The transfer has ended, well or not; `status` is the HTTP status (0 when none came).
  void Disconnected(int status);

 private:
  // Sends one request of the transfer: the address, or where a redirect sent us.
  void Request(const QUrl& address);
  // Follows or refuses a redirect on its headers: its body is never read.
  void Redirect(QNetworkReply* reply);
  // Ends the transfer when what has arrived is over the cap.
  void CheckSize(QNetworkReply* reply);
  void Finish(QNetworkReply* reply);
  void Fail(QNetworkReply* reply, int code, const QString& description);

  Limits limits_;
  QNetworkAccessManager* http_ = nullptr;
  QTimer* deadline_ = nullptr;
  QPointer<QNetworkReply> reply_;
  QByteArray body_;
  int redirects_ = 0;
  std::int64_t earlierHops_ = 0;  // bytes received by the requests before this one
  std::int64_t hopReceived_ = 0;  // and by this one
  QUrl address_;
  std::filesystem::path target_;
};

}  // namespace NBRClient
