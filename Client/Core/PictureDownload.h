#pragma once
// Fetches one picture (another user's icon or webcam shot, the user's own avatar) into a file
// of Temp, the transfer on a thread of its own and every signal on the window's thread.
// Whatever the address or the server does, the transfer stays bounded: every hop walked by the
// download component (HopWalk.h: http and https only, at most three redirects, each taken on its
// headers without reading its body, the proxy setting, and no site elsewhere leading it to
// this machine), a size cap on the body, a time-out for the whole transfer, and a picture
// decoded only after its declared size has been checked. A new get ends the running one, and
// nothing of an ended transfer is reported afterwards.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

class QTimer;

namespace NBRClient {

struct WebGetReply;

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

  // Starts a get of `address` into `target`, ending the running transfer first. `namedBy` is
  // the address of the remote source that named `address` (the positions feed), empty where
  // the user did: an address a site elsewhere named may not lead to this machine. The target
  // is removed at once, so a failed download leaves no picture of an earlier one; its folder
  // is made when the picture arrives. Raises
  // error 5 when the address is not an http or https address with a host.
  void Get(const QUrl& address, const std::filesystem::path& target, std::string namedBy = {});
  // Ends the running transfer; none of its signals follows.
  void Interrupt();
  // True while a transfer runs (the action state is not idle).
  bool Busy() const { return busy_; }

  // Bytes of the picture's body received in the transfer so far (a redirect's body is never
  // read).
  std::int64_t Received() const;

  const QUrl& Address() const { return address_; }
  const std::string& NamedBy() const { return namedBy_; }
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
  // The transfer failed: an HTTP status of 400 or more, or one of the codes above, or
  // libcurl's own number (7 also where a hop to this machine was refused). `Disconnected`
  // follows.
  void Error(int code, const QString& description);
  // The transfer has ended, well or not; `status` is the HTTP status (0 when none came).
  void Disconnected(int status);

 private:
  // One transfer's state, shared with its worker thread.
  struct Transfer;
  struct Leaving;

  // Back on the window's thread, for the running transfer only.
  void Finish(const WebGetReply& reply);
  void Fail(int code, const QString& description);
  // Joins the workers of interrupted transfers that have ended.
  void JoinLeft();

  Limits limits_;
  QTimer* deadline_ = nullptr;
  std::shared_ptr<Transfer> transfer_;  // the latest
  std::thread worker_;                  // its worker, until joined
  std::vector<Leaving> leaving_;        // interrupted transfers whose workers are still ending
  bool busy_ = false;
  int status_ = 0;  // of the reply whose headers came
  QUrl address_;
  std::string namedBy_;
  std::filesystem::path target_;
};

}  // namespace NBRClient
