#include "Transfer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "CurlApi.h"
#include "ExclusiveLock.h"
#include "HopWalk.h"
#include "PartFiles.h"
#include "Protocol.h"
#include "Text.h"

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

}  // namespace

namespace {

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

TransferResult Failure(int number, std::string description) {
  TransferResult r;
  r.Result = TransferResult::Outcome::Failed;
  r.ErrorNumber = number;
  r.Description = std::move(description);
  return r;
}

// Whether libcurl sends `line` as a header that makes the request conditional: "Name: value",
// or "Name;" for an empty value; "Name:" with nothing after it is not sent at all.
bool IsConditionHeader(std::string_view line) {
  std::string_view name;
  if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
    if (Platform::Trim(line.substr(colon + 1)).empty()) return false;
    name = line.substr(0, colon);
  } else if (!line.empty() && line.find(';') == line.size() - 1) {
    name = line.substr(0, line.size() - 1);
  } else {
    return false;
  }
  const std::string trimmed = Platform::Trim(name);
  return Platform::EqualsIgnoreCase(trimmed, "If-None-Match") || Platform::EqualsIgnoreCase(trimmed, "If-Modified-Since");
}

// The request asked for the file only if it changed: by the date sent, or by a condition among
// the map's own headers. A 304 answers only such a request.
bool CarriesCondition(const TransferRequest& request) {
  return request.IfModifiedSince ||
         std::any_of(request.HeaderLines.begin(), request.HeaderLines.end(), IsConditionHeader);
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

bool Transfer::OnHeader(std::string_view line) {
  // Keep the status line of the latest response for the description of a failure.
  if (line.size() > 5 && line.substr(0, 5) == "HTTP/") statusLine_ = Platform::Trim(line);
  return true;
}

bool Transfer::OnProgress(std::int64_t received, std::int64_t total) {
  // Called at least once a second, also while nothing arrives.
  received_ = received;
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_);
  if (request_.Allowance.Exceeded(elapsed.count(), received)) {
    tooSlow_ = true;
    return false;
  }
  if (!ftpAddress_ && received > 0 && received != lastReported_ && onProgress_) {
    lastReported_ = received;
    onProgress_(received, total);
  }
  return true;
}

bool Transfer::OnWrite(const char* data, size_t bytes) {
  if (written_ + static_cast<std::int64_t>(bytes) > request_.MaxBytes) {
    tooLarge_ = true;
    return false;
  }
  written_ += static_cast<std::int64_t>(bytes);
  return std::fwrite(data, 1, bytes, out_) == bytes;
}

TransferResult Transfer::Run() {
  ftpAddress_ = SchemeOf(request_.URL) == "ftp:";
  started_ = std::chrono::steady_clock::now();

  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return Failure(CURLE_FAILED_INIT, curl_easy_strerror(CURLE_FAILED_INIT));
  PartFile part(request_.Target);
  if (part.File() == nullptr)
    return Failure(CURLE_WRITE_ERROR, "Cannot create a file in " + request_.Target.parent_path().string() + ": " + part.Error());
  out_ = part.File();

  CURL* c = curl.get();
  // A stated length over the limit is refused before the body; the sink counts the rest.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request_.MaxBytes));
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024L);
  // The time-out counts silence or a trickle, not the length of a large download.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, request_.TimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, request_.LowSpeedBytesPerSecond);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, request_.TimeoutSeconds);
  // An HTTP answer of 400 or more writes nothing: a site's, or a proxy's for an ftp site.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  if (!ftpAddress_) {
    curl_easy_setopt(c, CURLOPT_FILETIME, 1L);
    if (request_.IfModifiedSince) {
      curl_easy_setopt(c, CURLOPT_TIMECONDITION, static_cast<long>(CURL_TIMECOND_IFMODSINCE));
      curl_easy_setopt(c, CURLOPT_TIMEVALUE_LARGE, static_cast<curl_off_t>(*request_.IfModifiedSince));
    }
  }

  NBRDownload::WebRequest walk;
  walk.URL = request_.URL;
  walk.Protocols = request_.Protocols;
  walk.Proxy = request_.Proxy;
  walk.Username = request_.Username;
  walk.Password = request_.Password;
  walk.HeaderLines = request_.HeaderLines;
  walk.ConnectSeconds = request_.TimeoutSeconds;
  NBRDownload::WebSinks sinks;
  sinks.Header = [this](std::string_view line) { return OnHeader(line); };
  sinks.Body = [this](const char* data, size_t bytes) { return OnWrite(data, bytes); };
  sinks.Progress = [this](std::int64_t received, std::int64_t total) { return OnProgress(received, total); };
  static const NBRDownload::CurlApi linked = NBRDownload::LinkedCurlApi();
  const NBRDownload::WebOutcome outcome = NBRDownload::WalkHops(linked, c, walk, sinks, interrupted_);
  const CURLcode code = outcome.Code;
  const long status = outcome.Status;  // the walk's: 0 unless the answer came in HTTP

  if (tooSlow_) {
    const NBRDownload::TransferAllowance& a = request_.Allowance;
    return Failure(CURLE_OPERATION_TIMEDOUT,
                   std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) + ": " + std::to_string(received_) +
                       " bytes took longer than the " + std::to_string(a.SecondsFor(received_)) +
                       " seconds allowed for them (" + std::to_string(a.BaseSeconds) + " seconds and " +
                       std::to_string(a.SecondsPerMillionBytes) + " for each million bytes, " +
                       std::to_string(a.LongestSeconds) + " at most)");
  }
  if (outcome.Refused) return Failure(CURLE_COULDNT_CONNECT, outcome.Description);
  // The proxy's question, not the data site's answer.
  if (outcome.ProxyAsksPassword) return Failure(static_cast<int>(code), outcome.Description);
  if (outcome.Cancelled || interrupted_.load())
    return Failure(NBRDownload::Protocol::kInterrupted, "Transfer interrupted.");
  if (tooLarge_ || code == CURLE_FILESIZE_EXCEEDED)
    return Failure(CURLE_FILESIZE_EXCEEDED, std::string(curl_easy_strerror(CURLE_FILESIZE_EXCEEDED)) +
                                                ": the download is larger than the limit of " +
                                                std::to_string(request_.MaxBytes) + " bytes");
  if (status >= 400) {
    const std::string answer = statusLine_.empty() ? "HTTP error " + std::to_string(status) : statusLine_;
    return Failure(static_cast<int>(status),
                   outcome.ProxyAnswered.empty() ? answer : outcome.ProxyAnswered + ": " + answer);
  }
  if (code != CURLE_OK) return Failure(static_cast<int>(code), outcome.Description);
  // libcurl holds the date against an ftp file too (one a redirect led to), by its MDTM, and
  // then transfers nothing: that is "not modified" as an HTTP 304 to a condition the request
  // carried is. A 304 nobody asked for brought nothing (libcurl counts any 304 as unmet).
  long unmet = 0;
  if (curl_easy_getinfo(c, CURLINFO_CONDITION_UNMET, &unmet) != CURLE_OK) unmet = 0;
  const bool dateUnmet = request_.IfModifiedSince && unmet != 0;
  if (dateUnmet || (status == 304 && CarriesCondition(request_))) {
    TransferResult r;
    r.Result = TransferResult::Outcome::NotModified;
    return r;
  }
  // No product is an empty file: an answer that brought no byte (a 204, a 304 unasked, an
  // empty file) is no new version, and the one held stays.
  if (written_ == 0) {
    const std::string answer = statusLine_.empty()                ? "The download"
                               : outcome.ProxyAnswered.empty()    ? "The answer " + statusLine_
                                                                  : outcome.ProxyAnswered + ": " + statusLine_ + ", which";
    return Failure(CURLE_GOT_NOTHING, answer + " brought no bytes; nothing is stored.");
  }

  TransferResult result;
  if (!ftpAddress_) {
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
