#include "PictureDownload.h"

#include <algorithm>
#include <utility>

#include <QCryptographicHash>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include "AtomicFile.h"
#include "ClientContext.h"
#include "Error.h"
#include "FileSystemUtil.h"
#include "Paths.h"

namespace NBRClient {

namespace {

constexpr int kMaxRedirects = 3;
// What the network layer may hold for us before we read it: a server that sends faster than
// we take never fills our memory, whatever it sends.
constexpr qint64 kReadBufferBytes = 64 * 1024;
// Longer IDs are hashed, so that a file name never outgrows what the file system takes.
constexpr std::size_t kMaxStemLength = 100;

bool IsWebScheme(const QString& scheme) { return scheme == "http" || scheme == "https"; }

bool IsWebUrl(const QUrl& url) { return url.isValid() && IsWebScheme(url.scheme()) && !url.host().isEmpty(); }

int StatusOf(QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

// A reply that sends us on: a 3xx status with somewhere to go.
bool IsRedirect(QNetworkReply* reply) {
  const int status = StatusOf(reply);
  return status >= 300 && status < 400 && reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
}

}  // namespace

PictureDownload::PictureDownload(QObject* parent) : PictureDownload(Limits{}, parent) {}

PictureDownload::PictureDownload(Limits limits, QObject* parent)
    : QObject(parent), limits_(limits), http_(new QNetworkAccessManager(this)), deadline_(new QTimer(this)) {
  deadline_->setSingleShot(true);
  connect(deadline_, &QTimer::timeout, this, [this] {
    if (reply_)
      Fail(reply_, kTimedOut,
           QStringLiteral("No complete reply within %1 seconds.").arg(limits_.TimeoutMs / 1000.0, 0, 'g', 3));
  });
}

PictureDownload::~PictureDownload() { Interrupt(); }

void PictureDownload::Get(const QUrl& address, const std::filesystem::path& target) {
  Interrupt();
  if (!IsWebUrl(address))
    Platform::Raise(Platform::InvalidArgument, "PictureDownload:Get",
                    "\"" + address.toDisplayString().toStdString() + "\" is not an http or https address.");
  address_ = address;
  target_ = target;
  body_.clear();
  std::error_code ec;
  std::filesystem::remove(target, ec);

  redirects_ = 0;
  earlierHops_ = 0;
  hopReceived_ = 0;
  deadline_->start(limits_.TimeoutMs);
  Request(address);
}

void PictureDownload::Request(const QUrl& address) {
  QNetworkRequest request(address);
  // Redirects are followed here, one request each: Qt's own following sometimes ended the
  // reply of the second or third hop before its response came (status 100, no body), and
  // each hop is checked so that no server sends us to another scheme.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = http_->get(request);
  reply->setReadBufferSize(kReadBufferBytes);
  reply_ = reply;
  hopReceived_ = 0;

  connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
    if (IsRedirect(reply)) {
      Redirect(reply);
      return;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > limits_.MaxBytes) {
      Fail(reply, kTooLarge, QStringLiteral("The picture is larger than %1 bytes.").arg(limits_.MaxBytes));
      return;
    }
    emit Headers(reply->header(QNetworkRequest::LastModifiedHeader).toDateTime());
  });
  connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
    if (reply != reply_) return;
    hopReceived_ = std::max<std::int64_t>(hopReceived_, received);
    CheckSize(reply);
  });
  connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
    if (reply != reply_ || IsRedirect(reply)) return;  // a redirect's body is no picture
    body_ += reply->readAll();
    hopReceived_ = std::max<std::int64_t>(hopReceived_, body_.size());
    CheckSize(reply);
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply] { Finish(reply); });
}

void PictureDownload::CheckSize(QNetworkReply* reply) {
  if (Received() > limits_.MaxBytes)
    Fail(reply, kTooLarge, QStringLiteral("The picture is larger than %1 bytes.").arg(limits_.MaxBytes));
}

void PictureDownload::Redirect(QNetworkReply* reply) {
  if (reply != reply_) return;
  const QUrl next = reply->url().resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
  if (!IsWebUrl(next)) {
    Fail(reply, kRefused, "Redirected to \"" + next.toDisplayString() + "\", which is not an http or https address.");
    return;
  }
  if (redirects_ >= kMaxRedirects) {
    Fail(reply, kRefused,
         QStringLiteral("Too many redirects, or a redirect loop, at \"%1\".").arg(reply->url().toDisplayString()));
    return;
  }
  ++redirects_;
  earlierHops_ += hopReceived_;
  reply_ = nullptr;
  reply->disconnect(this);
  // Its body, however long, is not waited for.
  reply->abort();
  reply->deleteLater();
  body_.clear();
  Request(next);  // within the deadline of the first request
}

void PictureDownload::Interrupt() {
  deadline_->stop();
  if (QNetworkReply* reply = reply_) {
    reply_ = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    // An abort before the request went out leaves its connection open and idle; nothing
    // may stay connected to that host once the transfer is given up.
    http_->clearConnectionCache();
  }
  body_.clear();
}

bool PictureDownload::Busy() const { return reply_ && reply_->isRunning(); }

void PictureDownload::Fail(QNetworkReply* reply, int code, const QString& description) {
  if (reply != reply_) return;
  const int status = StatusOf(reply);
  Interrupt();
  emit Error(code, description);
  emit Disconnected(status);
}

void PictureDownload::Finish(QNetworkReply* reply) {
  if (reply != reply_) return;
  if (IsRedirect(reply) && reply->error() == QNetworkReply::NoError) {
    Redirect(reply);  // its headers came with its end
    return;
  }
  deadline_->stop();
  reply_ = nullptr;
  reply->disconnect(this);
  reply->deleteLater();
  const int status = StatusOf(reply);
  try {
    if (reply->error() != QNetworkReply::NoError) {
      const int code = status >= 400 ? status : static_cast<int>(reply->error());
      body_.clear();
      emit Error(code, reply->errorString());
    } else if (status < 200 || status >= 300) {
      // Nothing but a success carries a picture.
      body_.clear();
      emit Error(kRefused, QStringLiteral("The server answered %1 without a picture.").arg(status));
    } else {
      body_ += reply->readAll();
      hopReceived_ = std::max<std::int64_t>(hopReceived_, body_.size());
      if (Received() > limits_.MaxBytes) {
        body_.clear();
        emit Error(kTooLarge, QStringLiteral("The picture is larger than %1 bytes.").arg(limits_.MaxBytes));
      } else if (body_.isEmpty()) {
        emit Error(kNoPicture, QStringLiteral("The server sent no picture (an empty reply)."));
      } else {
        const QByteArray body = std::exchange(body_, {});
        // Temp is emptied between runs and may be gone.
        std::filesystem::create_directories(target_.parent_path());
        // No check: written or raised.
        static_cast<void>(Platform::WriteFileAtomically(
            target_, std::string_view(body.constData(), static_cast<std::size_t>(body.size()))));
      }
    }
  } catch (...) {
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
  return "~" + hash.toHex().left(32).toStdString();
}

std::filesystem::path PictureDownload::TempFile(const std::filesystem::path& programFolder, std::string_view id,
                                                std::string_view suffix) {
  return Platform::JoinUnder(programFolder / "Temp", FileStem(id) + std::string(suffix));
}

}  // namespace NBRClient
