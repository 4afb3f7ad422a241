#include "Transfer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "CurlSchemes.h"
#include "ExclusiveLock.h"
#include "PartFiles.h"
#include "Protocol.h"
#include "ProxyRoute.h"
#include "Text.h"
#include "ThisMachine.h"

namespace NBRDLE {

namespace {

// The temporary file of one transfer; removed unless it was moved into place. It is held
// (flocked) for as long as it is written, so that no clearing of stale part files takes it.
class PartFile {
 public:
  explicit PartFile(const std::filesystem::path& target) {
    std::string pattern = NBRDownload::PartFilePattern(target).string();
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
      error_ = std::strerror(errno);
      return;
    }
    path_ = pattern;
    if (const int why = Platform::ExclusiveLock(fd); why != 0) {  // a clearing took it the moment it was made
      error_ = std::strerror(why);
      close(fd);
      return;
    }
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
      error_ = std::strerror(errno);
      close(fd);
      return;
    }
    buffer_ = std::make_unique<char[]>(kBuffer);
    setvbuf(file_, buffer_.get(), _IOFBF, kBuffer);
  }
  ~PartFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (hold_ >= 0) close(hold_);
    if (!path_.empty()) {
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
    }
  }
  FILE* File() const { return file_; }
  const std::string& Error() const { return error_; }

  // Renames onto the target only once every byte is known written: flushed, synced and
  // closed without error (a network file system or a quota may tell a failed write only at
  // the sync or the close). The lock stays held on a second descriptor until the rename, so
  // no clearing takes the file between the two. False with the reason on failure, the
  // target as it was.
  bool Commit(const std::filesystem::path& target) {
    hold_ = dup(fileno(file_));
    // EINVAL: a file system that cannot sync, and so tells nothing more by it.
    const bool written =
        hold_ >= 0 && std::fflush(file_) == 0 && (fsync(fileno(file_)) == 0 || errno == EINVAL);
    if (!written) error_ = std::strerror(errno);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (written && !closed) error_ = std::strerror(errno);
    if (!written || !closed) return false;
    if (std::rename(path_.c_str(), target.c_str()) != 0) {
      error_ = std::strerror(errno);
      return false;
    }
    path_.clear();
    return true;
  }

 private:
  static constexpr size_t kBuffer = 1 << 20;
  std::string path_;
  FILE* file_ = nullptr;
  int hold_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::string error_;
};

// The words of a refused redirect, the same whether the connection or the address told it.
std::string RedirectRefusal(const std::string& from, const std::string& to) {
  return "A redirect from the data site at " + from + ", which is not on this machine, to " + to +
         ", which is, is refused: a site elsewhere may not reach this machine's own services.";
}

}  // namespace

namespace {

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

TransferResult Failure(int number, std::string description) {
  TransferResult r;
  r.Result = TransferResult::Outcome::Failed;
  r.ErrorNumber = number;
  r.Description = std::move(description);
  return r;
}

}  // namespace

Transfer::Transfer(TransferRequest request, ProgressHandler onProgress)
    : request_(std::move(request)), onProgress_(std::move(onProgress)) {}

std::vector<std::string> Transfer::HeaderLinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = Platform::Trim(std::string_view(text).substr(start, end - start));
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string Transfer::SchemeOf(const std::string& url) {
  return Platform::ToLowerAscii(std::string_view(url).substr(0, url.find('/')));
}

curl_socket_t Transfer::OnOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(self);
  // A connection to a proxy tells nothing of where it leads: that was judged by its address.
  if (purpose == CURLSOCKTYPE_IPCXN && !t->throughProxy_) {
    const sockaddr* to = &address->addr;
    const bool here = OnThisMachine(to);
    t->PlaceProxiedOrigin();
    if (t->firstAddress_.empty()) {
      t->firstAddress_ = AddressText(to);
      t->firstOnThisMachine_ = here;
    } else if (here && !t->firstOnThisMachine_) {
      t->refusedConnection_ = RedirectRefusal(t->firstAddress_, AddressText(to));
      return CURL_SOCKET_BAD;
    }
  }
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int Transfer::OnTransferInfo(void* self, std::int64_t dlTotal, std::int64_t dlNow, std::int64_t, std::int64_t) {
  auto* t = static_cast<Transfer*>(self);
  if (t->interrupted_.load()) return 1;
  // libcurl calls this at least once a second, also while nothing arrives.
  t->received_ = dlNow;
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t->started_);
  if (t->request_.Allowance.Exceeded(elapsed.count(), dlNow)) {
    t->tooSlow_ = true;
    return 1;
  }
  if (t->isHttp_ && dlNow > 0 && dlNow != t->lastReported_ && t->onProgress_) {
    t->lastReported_ = dlNow;
    t->onProgress_(dlNow, dlTotal);
  }
  return 0;
}

size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const std::string_view line(data, size * count);
  // Keep the status line of the latest response for the description of a failure.
  if (line.size() > 5 && line.substr(0, 5) == "HTTP/") {
    t->statusLine_ = Platform::Trim(line);
    const size_t code = t->statusLine_.find(' ');
    t->responseCode_ = code == std::string::npos ? 0 : std::atoi(t->statusLine_.c_str() + code + 1);
  } else if (t->responseCode_ / 100 == 3 && line.size() > 9 && Platform::EqualsIgnoreCase(line.substr(0, 9), "location:")) {
    if (!t->RedirectAllowed(Platform::Trim(line.substr(9)))) return 0;  // ends the transfer before it is followed
  }
  return size * count;
}

bool Transfer::RedirectAllowed(const std::string& location) {
  if (location.empty()) return true;
  char* current = nullptr;
  curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &current);
  // One libcurl cannot read, it cannot follow either.
  const std::optional<UrlParts> target = PartsOf(current != nullptr ? current : request_.URL, location);
  if (!target) return true;
  throughProxy_ = ThroughProxy(*target, programProxy_);
  // A connection of its own is judged as it is opened.
  if (!throughProxy_) return true;
  const HostPlace place = PlaceOf(target->Host);
  if (!place.OnThisMachine) return true;
  PlaceProxiedOrigin();
  if (firstOnThisMachine_) return true;  // a site on this machine may lead anywhere on it
  refusedConnection_ = RedirectRefusal(firstAddress_, place.Address);
  return false;
}

// Looked up only once a redirect needs it: a machine behind a proxy may have no resolver that
// answers, and most downloads are not redirected.
void Transfer::PlaceProxiedOrigin() {
  if (proxiedHost_.empty() || !firstAddress_.empty()) return;
  const HostPlace place = PlaceOf(proxiedHost_);
  firstAddress_ = place.Address;
  firstOnThisMachine_ = place.OnThisMachine;
}

size_t Transfer::OnWrite(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const size_t bytes = size * count;
  if (t->written_ + static_cast<std::int64_t>(bytes) > t->request_.MaxBytes) {
    t->tooLarge_ = true;
    return 0;  // ends the transfer
  }
  t->written_ += static_cast<std::int64_t>(bytes);
  return std::fwrite(data, 1, bytes, t->out_);
}

TransferResult Transfer::Run() {
  const std::string scheme = SchemeOf(request_.URL);
  isHttp_ = scheme == "http:" || scheme == "https:";
  started_ = std::chrono::steady_clock::now();

  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return Failure(CURLE_FAILED_INIT, curl_easy_strerror(CURLE_FAILED_INIT));
  handle_ = curl.get();
  if (isHttp_ && request_.Proxy) programProxy_ = request_.Proxy->Server;
  if (const std::optional<UrlParts> origin = PartsOf(request_.URL)) {
    throughProxy_ = ThroughProxy(*origin, programProxy_);
    if (throughProxy_) proxiedHost_ = origin->Host;
  }
  PartFile part(request_.Target);
  if (part.File() == nullptr)
    return Failure(CURLE_WRITE_ERROR, "Cannot create a file in " + request_.Target.parent_path().string() + ": " + part.Error());

  char errorText[CURL_ERROR_SIZE] = {};
  std::unique_ptr<curl_slist, ListDeleter> headers;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request_.URL.c_str());
  if (!NBRDownload::LimitSchemes(curl_easy_setopt, c, request_.Protocols.c_str()))
    return Failure(CURLE_UNKNOWN_OPTION, "This libcurl cannot limit downloads to " + request_.Protocols + "; nothing is fetched.");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &Transfer::OnOpenSocket);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  out_ = part.File();
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
  // A stated length over the limit is refused before the body; the callback counts the rest.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request_.MaxBytes));
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024L);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Transfer::OnTransferInfo);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(c, CURLOPT_USERAGENT, request_.Agent.c_str());
  // The time-out counts silence or a trickle, not the length of a large download.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, request_.TimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, request_.LowSpeedBytesPerSecond);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, request_.TimeoutSeconds);
  if (!request_.Username.empty() && !request_.Password.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, request_.Username.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, request_.Password.c_str());
  }
  if (isHttp_) {
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
    if (request_.IfModifiedSince) {
      curl_easy_setopt(c, CURLOPT_TIMECONDITION, static_cast<long>(CURL_TIMECOND_IFMODSINCE));
      curl_easy_setopt(c, CURLOPT_TIMEVALUE_LARGE, static_cast<curl_off_t>(*request_.IfModifiedSince));
    }
    for (const std::string& line : request_.HeaderLines) {
      curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
      if (grown == nullptr) return Failure(CURLE_OUT_OF_MEMORY, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
      (void)headers.release();
      headers.reset(grown);
    }
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (request_.Proxy) {
      curl_easy_setopt(c, CURLOPT_PROXY, request_.Proxy->Server.c_str());
      curl_easy_setopt(c, CURLOPT_PROXYPORT, request_.Proxy->Port);
      if (!request_.Proxy->Username.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, request_.Proxy->Username.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, request_.Proxy->Password.c_str());
      }
    }
  }

  const CURLcode code = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);

  if (tooSlow_) {
    const NBRDownload::TransferAllowance& a = request_.Allowance;
    return Failure(CURLE_OPERATION_TIMEDOUT,
                   std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) + ": " + std::to_string(received_) +
                       " bytes took longer than the " + std::to_string(a.SecondsFor(received_)) +
                       " seconds allowed for them (" + std::to_string(a.BaseSeconds) + " seconds and " +
                       std::to_string(a.SecondsPerMillionBytes) + " for each million bytes, " +
                       std::to_string(a.LongestSeconds) + " at most)");
  }
  if (!refusedConnection_.empty()) return Failure(CURLE_COULDNT_CONNECT, refusedConnection_);
  if (code == CURLE_ABORTED_BY_CALLBACK || interrupted_.load())
    return Failure(NBRDownload::Protocol::kInterrupted, "Transfer interrupted.");
  if (tooLarge_ || code == CURLE_FILESIZE_EXCEEDED)
    return Failure(CURLE_FILESIZE_EXCEEDED, std::string(curl_easy_strerror(CURLE_FILESIZE_EXCEEDED)) +
                                                ": the download is larger than the limit of " +
                                                std::to_string(request_.MaxBytes) + " bytes");
  if (isHttp_ && status >= 400)
    return Failure(static_cast<int>(status), statusLine_.empty() ? "HTTP error " + std::to_string(status) : statusLine_);
  if (code != CURLE_OK) {
    std::string description = curl_easy_strerror(code);
    if (errorText[0] != '\0') description += ": " + std::string(errorText);
    return Failure(static_cast<int>(code), description);
  }
  if (isHttp_ && status == 304) {
    TransferResult r;
    r.Result = TransferResult::Outcome::NotModified;
    return r;
  }

  TransferResult result;
  if (isHttp_) {
    curl_off_t fileTime = -1;
    if (curl_easy_getinfo(c, CURLINFO_FILETIME_T, &fileTime) == CURLE_OK && fileTime >= 0) result.LastModified = fileTime;
    curl_off_t length = -1;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
      result.ContentLength = length;
  }
  if (!part.Commit(request_.Target))
    return Failure(CURLE_WRITE_ERROR, "Cannot write " + request_.Target.string() + ": " + part.Error());
  result.Result = TransferResult::Outcome::Complete;
  return result;
}

}  // namespace NBRDLE
