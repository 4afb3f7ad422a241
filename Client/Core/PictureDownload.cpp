/*
 * Runs one picture transfer at a time on a worker thread and reports it through signals on the
 * window thread. Get starts the deadline timer and the worker, which posts the header and the
 * result back as queued calls. Each such call acts only if its Transfer is still the current one
 * and busy_ is set, so late news of an ended get is dropped. Interrupt never waits for a running
 * worker: it cancels it and parks it in leaving_ until JoinLeft or the destructor joins it.
 */
#include "PictureDownload.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <utility>

#include <QCryptographicHash>
#include <QImageReader>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>

#include "AtomicFile.h"
#include "ClientContext.h"
#include "CurlLibrary.h"
#include "Error.h"
#include "FileSystemUtil.h"
#include "Paths.h"
#include "Text.h"
#include "WebGet.h"

namespace NBRClient {

namespace {

constexpr int kMaxRedirects = 3;
// Longer IDs are hashed, so that a file name never outgrows what the file system takes.
constexpr std::size_t kMaxStemLength = 100;

bool IsWebScheme(const QString& scheme) { return scheme == "http" || scheme == "https"; }

bool IsWebUrl(const QUrl& url) { return url.isValid() && IsWebScheme(url.scheme()) && !url.host().isEmpty(); }

// An HTTP date in any of its three forms (RFC 1123, RFC 850, asctime) as UTC; invalid when it
// is none. Date and time are read apart, so that no local time zone takes part.
QDateTime HttpDate(const QString& text) {
  // Collapsing runs of spaces matters for asctime, which pads a one-digit day with a second space;
  // without it that form would split into six words instead of five.
  const QStringList w = text.simplified().split(' ');
  const QLocale c = QLocale::c();
  QDate date;
  QTime time;
  if (w.size() == 6 && w[0].endsWith(',') && w[5] == "GMT") {
    date = c.toDate(w[1] + ' ' + w[2] + ' ' + w[3], QStringLiteral("dd MMM yyyy"));
    time = c.toTime(w[4], QStringLiteral("hh:mm:ss"));
  } else if (w.size() == 4 && w[0].endsWith(',') && w[3] == "GMT") {
    date = c.toDate(w[1], QStringLiteral("dd-MMM-yy"));
    time = c.toTime(w[2], QStringLiteral("hh:mm:ss"));
  } else if (w.size() == 5) {
    // asctime puts the year after the time, so the date is put together from words 1, 2 and 4.
    // This form names no zone and is taken as UTC.
    date = c.toDate(w[1] + ' ' + w[2] + ' ' + w[4], QStringLiteral("MMM d yyyy"));
    time = c.toTime(w[3], QStringLiteral("hh:mm:ss"));
  }
  // Text that matched none of the forms leaves both values unset, and so ends here too.
  if (!date.isValid() || !time.isValid()) return {};
  return QDateTime(date, time, Qt::UTC);
}

// The head of the reply not followed (the walk keeps a redirect's to itself, and libcurl
// refuses a stated length over the cap), read line by line on the worker's thread.
struct ReplyHead {
  // Stays 0 until a status line with a readable number has come.
  int status = 0;
  QString lastModified;

  // Takes one line; true at the end of a head that is not an interim (1xx) one.
  bool Take(std::string_view line) {
    const std::string text = Platform::Trim(line);
    // The blank line ending a 1xx head gives false, so reading goes on to the final head, whose
    // status line resets all fields.
    if (text.empty()) return status >= 200;
    if (text.starts_with("HTTP/")) {
      *this = ReplyHead{};
      // "HTTP/1.1 200 OK" is read from behind the first space up to the first non-digit, giving
      // 200.
      const std::size_t space = text.find(' ');
      if (space != std::string::npos) std::from_chars(text.data() + space + 1, text.data() + text.size(), status);
      return false;
    }
    // The first colon ends the name; the later ones belong to the time in the value.
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos && Platform::EqualsIgnoreCase(Platform::Trim(text.substr(0, colon)), "last-modified"))
      lastModified = QString::fromStdString(Platform::Trim(text.substr(colon + 1)));
    return false;
  }
};

QString TooLargeText(std::int64_t maxBytes) { return QStringLiteral("The picture is larger than %1 bytes.").arg(maxBytes); }

}  // namespace

// Held by shared_ptr from the window side, the worker and the queued calls, so it outlives
// whichever finishes first. Its address also serves as the transfer's identity. The fields are
// atomic because both threads touch them.
struct PictureDownload::Transfer {
  std::atomic<bool> cancel{false};
  // Set as the worker's last act, so a join after seeing it true hardly blocks.
  std::atomic<bool> ended{false};
  std::atomic<std::int64_t> received{0};
};

struct PictureDownload::Leaving {
  std::shared_ptr<Transfer> transfer;
  std::thread worker;
};

PictureDownload::PictureDownload(QObject* parent) : PictureDownload(Limits{}, parent) {}

PictureDownload::PictureDownload(Limits limits, QObject* parent)
    : QObject(parent), limits_(limits), deadline_(new QTimer(this)) {
  deadline_->setSingleShot(true);
  // This timer runs on the window thread beside the worker's own total limit, so the time-out is
  // reported even while the worker is still held up.
  connect(deadline_, &QTimer::timeout, this, [this] {
    if (busy_)
      Fail(kTimedOut, QStringLiteral("No complete reply within %1 seconds.").arg(limits_.TimeoutMs / 1000.0, 0, 'g', 3));
  });
}

// The workers capture this, so all of them must be joined before the members go; destroying a
// joinable std::thread would also terminate the program.
PictureDownload::~PictureDownload() {
  Interrupt();
  // Each ends within a second of its cancel.
  for (Leaving& left : leaving_) left.worker.join();
}

// The running transfer is ended before the address is checked, so an address that raises still
// stops it, while address_ and target_ keep their earlier values.
void PictureDownload::Get(const QUrl& address, const std::filesystem::path& target, std::string namedBy) {
  Interrupt();
  if (!IsWebUrl(address))
    Platform::Raise(Platform::InvalidArgument, "PictureDownload:Get",
                    "\"" + address.toDisplayString().toStdString() + "\" is not an http or https address.");
  address_ = address;
  target_ = target;
  namedBy_ = std::move(namedBy);
  std::error_code ec;
  std::filesystem::remove(target, ec);

  status_ = 0;
  const auto transfer = std::make_shared<Transfer>();
  transfer_ = transfer;
  busy_ = true;
  deadline_->start(limits_.TimeoutMs);

  // libcurl is opened and started here on the window thread, never beside other threads.
  const NBRDownload::CurlApi* curl = nullptr;
  // A failure to open libcurl is queued rather than emitted here, so the caller sees Error only
  // after Get has returned, as with a failed transfer.
  try {
    curl = &Curl("PictureDownload:Get");
  } catch (...) {
    const Platform::Error e = Platform::AsError(std::current_exception(), "PictureDownload:Get");
    QMetaObject::invokeMethod(
        this, [this, transfer, e] {
          if (transfer == transfer_ && busy_) Fail(e.Number(), QString::fromStdString(e.Description()));
        },
        Qt::QueuedConnection);
    return;
  }

  WebGetRequest request;
  request.Walk.URL = address.toString(QUrl::FullyEncoded).toStdString();
  request.Walk.MaxRedirects = kMaxRedirects;
  // Rounded up to whole seconds and at least 1: 1500 ms gives 2, 30000 ms gives 30.
  request.Walk.ConnectSeconds = std::max(1, (limits_.TimeoutMs + 999) / 1000);
  request.Walk.NamedBy = namedBy_;
  const auto& configuration = ClientContext::Instance().configurationManager;
  request.Walk.Proxy = ConfiguredProxy(configuration ? configuration->ConnConfig.get() : nullptr);
  request.MaxBytes = limits_.MaxBytes;
  request.Total = std::chrono::milliseconds(limits_.TimeoutMs);
  request.Received = &transfer->received;
  const auto head = std::make_shared<ReplyHead>();
  // Runs on the worker, which alone touches head; status and date are copied into the queued call
  // instead of being shared.
  request.Header = [this, transfer, head](std::string_view line) {
    if (!head->Take(line)) return true;
    QMetaObject::invokeMethod(
        this, [this, transfer, status = head->status, lastModified = HttpDate(head->lastModified)] {
          if (transfer != transfer_ || !busy_) return;
          status_ = status;
          emit Headers(lastModified);
        },
        Qt::QueuedConnection);
    return true;
  };
  worker_ = std::thread([this, curl, request = std::move(request), transfer] {
    const WebGetReply reply = WebGet(*curl, request, transfer->cancel);
    // Only spares a needless post. Interrupt may still come after this test, so the check inside
    // the queued call is the one that decides.
    if (!transfer->cancel.load())
      QMetaObject::invokeMethod(
          this, [this, transfer, reply] {
            if (transfer == transfer_ && busy_) Finish(reply);
          },
          Qt::QueuedConnection);
    transfer->ended.store(true);
  });
}

void PictureDownload::Interrupt() {
  deadline_->stop();
  if (busy_) transfer_->cancel.store(true);
  busy_ = false;
  // After Finish the worker is already joined, so nothing is moved; otherwise worker_ must be
  // emptied here, since assigning a new thread to a joinable one terminates the program.
  if (worker_.joinable()) leaving_.push_back({transfer_, std::move(worker_)});
  JoinLeft();
}

// Joins only workers that have set ended, so the window does not wait on a slow one; the rest stay
// for the next Interrupt or the destructor.
void PictureDownload::JoinLeft() {
  std::erase_if(leaving_, [](Leaving& left) {
    if (!left.transfer->ended.load()) return false;
    left.worker.join();
    return true;
  });
}

// Keeps the last transfer's count after it has ended; 0 before the first get.
std::int64_t PictureDownload::Received() const { return transfer_ ? transfer_->received.load() : 0; }

void PictureDownload::Fail(int code, const QString& description) {
  // Copied first, because a slot on Error may start a new get, which resets status_ before
  // Disconnected is emitted.
  const int status = status_;
  Interrupt();
  emit Error(code, description);
  emit Disconnected(status);
}

void PictureDownload::Finish(const WebGetReply& reply) {
  deadline_->stop();
  // Cleared before any signal, so a slot finds Busy() false and can start the next get.
  busy_ = false;
  if (worker_.joinable()) worker_.join();  // it has sent its last word
  const NBRDownload::WebOutcome& outcome = reply.Outcome;
  const int status = static_cast<int>(outcome.Status);
  try {
    // The particular causes come before the general libcurl code, which would otherwise swallow
    // the redirect cases and their kRefused. Each failure emits one Error, and a picture is
    // written only when every test has passed.
    if (reply.TooLarge) {
      emit Error(kTooLarge, TooLargeText(limits_.MaxBytes));
    } else if (reply.TimedOut) {
      emit Error(kTimedOut, QStringLiteral("No complete reply within %1 seconds.").arg(limits_.TimeoutMs / 1000.0, 0, 'g', 3));
    } else if (outcome.Refused) {
      emit Error(CURLE_COULDNT_CONNECT, QString::fromStdString(outcome.Description));
    } else if (outcome.Code == CURLE_UNSUPPORTED_PROTOCOL) {
      emit Error(kRefused, "Redirected to an address that is not an http or https address (" +
                               QString::fromStdString(outcome.Description) + ").");
    } else if (outcome.Code == CURLE_TOO_MANY_REDIRECTS) {
      emit Error(kRefused, QStringLiteral("More than %1 redirects, or a redirect loop, from \"%2\".")
                               .arg(kMaxRedirects)
                               .arg(address_.toDisplayString()));
    } else if (outcome.Code != CURLE_OK) {
      emit Error(outcome.Code, QString::fromStdString(outcome.Description));
    } else if (status >= 400) {
      emit Error(status, QStringLiteral("The server answered %1.").arg(status));
    } else if (status < 200 || status >= 300) {
      // Nothing but a success carries a picture.
      emit Error(kRefused, QStringLiteral("The server answered %1 without a picture.").arg(status));
    } else if (reply.Body.empty()) {
      emit Error(kNoPicture, QStringLiteral("The server sent no picture (an empty reply)."));
    } else {
      // Temp is emptied between runs and may be gone.
      std::filesystem::create_directories(target_.parent_path());
      // No check: written or raised.
      static_cast<void>(Platform::WriteFileAtomically(target_, reply.Body));
    }
  } catch (...) {
    // A folder that cannot be made or a failed write ends here and is reported as kNotWritten,
    // still followed by Disconnected.
    const Platform::Error e = Platform::AsError(std::current_exception(), "PictureDownload");
    emit Error(kNotWritten, QString::fromStdString(e.Description()));
  }
  emit Disconnected(status);
}

QImage PictureDownload::LoadPicture() const { return LoadPicture(target_, limits_.MaxSide); }

QImage PictureDownload::LoadPicture(const std::filesystem::path& file, int maxSide) {
  // The declared size is read from the header alone, so a small file cannot make us
  // allocate a huge picture.
  const QSize size = QImageReader(QString::fromStdString(file.string())).size();
  // One side over the limit is enough: with 4096, a picture of 5000 x 10 is refused and one of
  // 4096 x 4096 is not.
  if (size.isValid() && (size.width() > maxSide || size.height() > maxSide)) {
    ReportError("PictureDownload:LoadPicture(path=" + file.string() + ")",
                Platform::Error(Platform::InvalidArgument, "PictureDownload:LoadPicture",
                                "The picture is " + std::to_string(size.width()) + " x " +
                                    std::to_string(size.height()) + " pixels, more than " + std::to_string(maxSide) +
                                    " each way."));
    return {};
  }
  return FileSystemUtil::LoadPicture2(file);
}

std::optional<QUrl> PictureDownload::WebAddress(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  for (const QChar c : trimmed)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return std::nullopt;
  static const QRegularExpression hasScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
  const QString full = hasScheme.match(trimmed).hasMatch() ? trimmed : "http://" + trimmed;
  QUrl url(full, QUrl::StrictMode);
  url.setScheme(url.scheme().toLower());
  if (!IsWebUrl(url)) return std::nullopt;
  return url;
}

std::string PictureDownload::FileStem(std::string_view id) {
  if (Platform::IsSafeId(id) && id.find("..") == std::string_view::npos && id.size() <= kMaxStemLength)
    return std::string(id);
  // "~" is outside the characters of a safe ID, so a hashed stem never equals a real one.
  const QByteArray hash = QCryptographicHash::hash(QByteArray(id.data(), static_cast<qsizetype>(id.size())),
                                                   QCryptographicHash::Sha256);
  // The first 32 hex digits stand for 16 of the hash's 32 bytes; with the "~" the stem is 33
  // characters long, whatever the length of the ID.
  return "~" + hash.toHex().left(32).toStdString();
}

std::filesystem::path PictureDownload::TempFile(const std::filesystem::path& programFolder, std::string_view id,
                                                std::string_view suffix) {
  return Platform::JoinUnder(programFolder / "Temp", FileStem(id) + std::string(suffix));
}

}  // namespace NBRClient
