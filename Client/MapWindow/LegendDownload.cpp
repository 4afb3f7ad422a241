#include "LegendDownload.h"

#include <QByteArray>
#include <QImage>

#include "AtomicFile.h"
#include "CurlLibrary.h"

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
std::string Fetch(const CurlLibrary& c, const std::string& url, const std::filesystem::path& target, const LegendDownload::Proxy* proxy,
                  const std::shared_ptr<std::atomic<bool>>& cancel) {
  CURL* curl = c.EasyInit();
  if (!curl) return "Out of memory";
  Transfer t{{}, false, cancel};
  if (std::string refused = SetWebGet(c, curl, url, 15, 60); !refused.empty()) {
    c.EasyCleanup(curl);
    return refused;
  }
  c.EasySetopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(LegendDownload::kMaxBytes));
  c.EasySetopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  c.EasySetopt(curl, CURLOPT_WRITEDATA, &t);
  c.EasySetopt(curl, CURLOPT_NOPROGRESS, 0L);
  c.EasySetopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  c.EasySetopt(curl, CURLOPT_XFERINFODATA, &t);
  if (proxy) {
    c.EasySetopt(curl, CURLOPT_PROXY, proxy->Server.c_str());
    if (proxy->Port > 0) c.EasySetopt(curl, CURLOPT_PROXYPORT, proxy->Port);
    if (!proxy->Username.empty()) {
      c.EasySetopt(curl, CURLOPT_PROXYUSERNAME, proxy->Username.c_str());
      c.EasySetopt(curl, CURLOPT_PROXYPASSWORD, proxy->Password.c_str());
    }
  } else {
    // No proxy configured: none from the environment either.
    c.EasySetopt(curl, CURLOPT_PROXY, "");
  }
  const CURLcode rc = c.EasyPerform(curl);
  long status = 0;
  c.EasyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  c.EasyCleanup(curl);
  if (t.tooBig || rc == CURLE_FILESIZE_EXCEEDED) return "The legend is larger than the limit";
  if (rc != CURLE_OK) return std::string("Download failed: ") + c.EasyStrerror(rc);
  if (status < 200 || status > 299) return "The server answered " + std::to_string(status);
  const QImage picture = QImage::fromData(QByteArray::fromRawData(t.body.data(), static_cast<qsizetype>(t.body.size())));
  if (picture.isNull()) return "The reply is not a picture";
  try {
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    static_cast<void>(Platform::WriteFileAtomically(target, t.body));  // no check: written or raised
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
  // libcurl is opened and started here on the window thread, never beside other threads.
  const CurlLibrary* curl = nullptr;
  std::string unavailable;
  try {
    curl = &Curl("LegendDownload");
  } catch (const std::exception& e) {
    unavailable = e.what();
  }
  worker_ = std::thread([this, curl, unavailable, url, target, proxy = std::shared_ptr<Proxy>(std::move(proxy)),
                         cancel = cancel_, finished = finished_, generation] {
    const std::string error = curl ? Fetch(*curl, url, target, proxy.get(), cancel) : unavailable;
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
