/*
 * Fetches a legend picture on a worker thread and reports the end of the transfer on the thread
 * that owns the object. Start captures copies of its arguments for the worker, which runs
 * FetchLegend and queues the resulting error text back to Finish. Finish joins the worker, stores
 * the text and raises the signal. A generation number, touched only outside the worker, tells a
 * current result from a stale one.
 */
#include "LegendDownload.h"

#include <QByteArray>
#include <QImage>

#include <chrono>

#include "AtomicFile.h"
#include "CurlLibrary.h"
#include "WebGet.h"

namespace NBRClient {

namespace {

constexpr long kLegendConnectSeconds = 15;
constexpr std::chrono::seconds kLegendTotal{60};

// The GET and the checks; the error text, empty when the picture is stored.
std::string FetchLegend(const NBRDownload::CurlApi& curl, const std::string& url, const std::filesystem::path& target,
                        const LegendDownload::Proxy* proxy, const std::atomic<bool>& cancel) {
  WebGetRequest request;
  request.Walk.URL = url;
  request.Walk.MaxRedirects = kDocumentRedirects;
  request.Walk.ConnectSeconds = kLegendConnectSeconds;
  if (proxy) request.Walk.Proxy = *proxy;
  request.MaxBytes = LegendDownload::kMaxBytes;
  request.Total = kLegendTotal;
  const WebGetReply reply = WebGet(curl, request, cancel);
  if (reply.TooLarge) return "The legend is larger than the limit";
  if (reply.TimedOut) return "Download failed: no complete reply within " + std::to_string(kLegendTotal.count()) + " seconds";
  if (reply.Outcome.Code != CURLE_OK) return "Download failed: " + reply.Outcome.Description;
  const long status = reply.Outcome.Status;
  if (status < 200 || status > 299) return "The server answered " + std::to_string(status);
  // The byte array borrows the reply's buffer without copying it, so the reply must outlive this
  // decode.
  const QImage picture =
      QImage::fromData(QByteArray::fromRawData(reply.Body.data(), static_cast<qsizetype>(reply.Body.size())));
  if (picture.isNull()) return "The reply is not a picture";
  try {
    std::error_code ec;
    // A failure here is not examined; without the folder, the write below raises and its text is
    // returned.
    std::filesystem::create_directories(target.parent_path(), ec);
    static_cast<void>(Platform::WriteFileAtomically(target, reply.Body));  // no check: written or raised
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace

LegendDownload::LegendDownload(QObject* parent) : QObject(parent) {}

// The worker captures this object, so it must be joined before the members go.
LegendDownload::~LegendDownload() { Cancel(); }

void LegendDownload::Start(const std::string& url, const std::filesystem::path& target, std::unique_ptr<Proxy> proxy) {
  Cancel();
  url_ = url;
  target_ = target;
  error_.clear();
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  finished_ = std::make_shared<std::atomic<bool>>(false);
  const std::uint64_t generation = ++generation_;
  // libcurl is opened and started here on the window thread, never beside other threads.
  const NBRDownload::CurlApi* curl = nullptr;
  std::string unavailable;
  try {
    curl = &Curl("LegendDownload");
  } catch (const std::exception& e) {
    unavailable = e.what();
  }
  worker_ = std::thread([this, curl, unavailable, url, target, proxy = std::shared_ptr<Proxy>(std::move(proxy)),
                         cancel = cancel_, finished = finished_, generation] {
    const std::string error = curl ? FetchLegend(*curl, url, target, proxy.get(), *cancel) : unavailable;
    // Set before the result is queued, so Busy is already false when Finish runs.
    finished->store(true);
    if (cancel->load()) return;
    // Back on the window's thread; a cancel meanwhile makes the result stale.
    QMetaObject::invokeMethod(
        this, [this, error, generation] {
          // From 0, a first Start carries 2 (Cancel adds one, Start another); a second makes it 4,
          // so a queued result with 2 is dropped.
          if (generation == generation_) Finish(error);
        },
        Qt::QueuedConnection);
  });
}

void LegendDownload::Cancel() {
  // Raised even when no worker runs, as a finished one may have left its result queued.
  ++generation_;
  if (cancel_) cancel_->store(true);
  if (worker_.joinable()) worker_.join();
}

void LegendDownload::Finish(const std::string& error) {
  if (worker_.joinable()) worker_.join();
  // Stored before the signal, so a slot can read LastError.
  error_ = error;
  emit Disconnected();
}

}  // namespace NBRClient
