#include "LegendDownload.h"

#include <QByteArray>
#include <QImage>

#include <curl/curl.h>

#include "AtomicFile.h"

namespace NBRClient {

namespace {

struct Transfer {
  std::string body;
  bool tooBig = false;
  std::shared_ptr<std::atomic<bool>> cancel;
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* target) {
  auto& t = *static_cast<Transfer*>(target);
  const std::size_t bytes = size * count;
  if (t.body.size() + bytes > LegendDownload::kMaxBytes) {
    t.tooBig = true;
    return 0;
  }
  t.body.append(data, bytes);
  return bytes;
}

int Progress(void* target, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(target)->cancel->load() ? 1 : 0;
}

// The GET and the checks; the error text, empty when the picture is stored.
std::string Fetch(const std::string& url, const std::filesystem::path& target, const LegendDownload::Proxy* proxy,
                  const std::shared_ptr<std::atomic<bool>>& cancel) {
  CURL* curl = curl_easy_init();
  if (!curl) return "Out of memory";
  Transfer t{{}, false, cancel};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(LegendDownload::kMaxBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  if (proxy) {
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy->Server.c_str());
    if (proxy->Port > 0) curl_easy_setopt(curl, CURLOPT_PROXYPORT, proxy->Port);
    if (!proxy->Username.empty()) {
      curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy->Username.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy->Password.c_str());
    }
  } else {
    // No proxy configured: none from the environment either.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
  }
  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  if (t.tooBig || rc == CURLE_FILESIZE_EXCEEDED) return "The legend is larger than the limit";
  if (rc != CURLE_OK) return std::string("Download failed: ") + curl_easy_strerror(rc);
  if (status < 200 || status > 299) return "The server answered " + std::to_string(status);
  const QImage picture = QImage::fromData(QByteArray::fromRawData(t.body.data(), static_cast<qsizetype>(t.body.size())));
  if (picture.isNull()) return "The reply is not a picture";
  try {
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    Platform::WriteFileAtomically(target, t.body);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace

LegendDownload::LegendDownload(QObject* parent) : QObject(parent) {}

LegendDownload::~LegendDownload() { Cancel(); }

void LegendDownload::Start(const std::string& url, const std::filesystem::path& target, std::unique_ptr<Proxy> proxy) {
  Cancel();
  url_ = url;
  target_ = target;
  error_.clear();
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  finished_ = std::make_shared<std::atomic<bool>>(false);
  const std::uint64_t generation = ++generation_;
  worker_ = std::thread([this, url, target, proxy = std::shared_ptr<Proxy>(std::move(proxy)), cancel = cancel_,
                         finished = finished_, generation] {
    const std::string error = Fetch(url, target, proxy.get(), cancel);
    finished->store(true);
    if (cancel->load()) return;
    // Back on the window's thread; a cancel meanwhile makes the result stale.
    QMetaObject::invokeMethod(
        this, [this, error, generation] {
          if (generation == generation_) Finish(error);
        },
        Qt::QueuedConnection);
  });
}

void LegendDownload::Cancel() {
  ++generation_;
  if (cancel_) cancel_->store(true);
  if (worker_.joinable()) worker_.join();
}

void LegendDownload::Finish(const std::string& error) {
  if (worker_.joinable()) worker_.join();
  error_ = error;
  emit Disconnected();
}

}  // namespace NBRClient
