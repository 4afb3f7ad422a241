#include "HopWalk.h"

#include <sys/socket.h>

#include <algorithm>
#include <memory>

#include "CurlSchemes.h"
#include "Text.h"
#include "ThisMachine.h"

namespace NBRDownload {

namespace {

// What a redirect's headers may hold before the rest is dropped: they go nowhere.
constexpr size_t kHeldHeaderBytes = 64 * 1024;
// The most of a redirect's body read past before the walk gives up on it.
constexpr curl_off_t kRedirectBodyBytes = 1024 * 1024;
// The longest a hop's judging look-up is waited for behind a proxy that looks names up itself:
// it can refuse only a name that answers here as this machine, and a name that gives nothing
// here (a company resolver that drops queries) is the proxy's to look up.
constexpr std::chrono::seconds kLookUpBesideAResolvingProxy{2};

bool HasNonAscii(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// A hop's address as libcurl reads it for a transfer.
struct HopAddress {
  std::string Scheme;  // lower case
  // An IPv6 address in brackets; a name written outside ASCII in the ASCII form libcurl sends
  // (IDNA: "xn--bcher-kva"), or as written where it has none.
  std::string Host;
  std::string Port;  // the one written, or the scheme's own
  std::string AsciiUrl;  // the address with the host in that form, where it was converted
};

// libcurl opens an ftp hop's data connection on its own, by looking the hop's name up again.
bool IsFtp(const HopAddress& at) { return at.Scheme == "ftp" || at.Scheme == "ftps"; }

bool SameAuthority(const HopAddress& a, const HopAddress& b) {
  return a.Scheme == b.Scheme && Platform::EqualsIgnoreCase(a.Host, b.Host) && a.Port == b.Port;
}

std::optional<HopAddress> AddressOf(const CurlApi& curl, const std::string& url) {
  CURLU* parsed = curl.UrlNew();
  if (parsed == nullptr) return std::nullopt;
  const auto part = [&](CURLUPart which, unsigned int flags) {
    char* text = nullptr;
    if (curl.UrlGet(parsed, which, &text, flags) != CURLUE_OK || text == nullptr) return std::string();
    std::string value = text;
    curl.Free(text);
    return value;
  };
  std::optional<HopAddress> address;
  if (curl.UrlSet(parsed, CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    address = HopAddress{Platform::ToLowerAscii(part(CURLUPART_SCHEME, 0)), part(CURLUPART_HOST, 0),
                         part(CURLUPART_PORT, CURLU_DEFAULT_PORT), {}};
    if (address->Host.empty()) {
      address.reset();
    } else if (HasNonAscii(address->Host)) {
      // Converted by libcurl's own converter, which it uses on its way to the site or proxy;
      // full-width letters become "localhost", ideographic stops dots.
      const std::string ascii = part(CURLUPART_HOST, CURLU_PUNYCODE);
      if (!ascii.empty() && !HasNonAscii(ascii) && curl.UrlSet(parsed, CURLUPART_HOST, ascii.c_str(), 0) == CURLUE_OK) {
        address->AsciiUrl = part(CURLUPART_URL, 0);
        if (!address->AsciiUrl.empty()) address->Host = ascii;
      }
    }
  }
  curl.UrlCleanup(parsed);
  return address;
}

// The next hop's address as libcurl read a Location when it followed one itself: against the
// hop's own, a space or a byte outside ASCII encoded. Allowed no redirect, libcurl reports it
// unencoded, or as it came where it could not read it so; fetched as reported, a space would
// end the download and a byte outside ASCII would go out raw. A scheme libcurl does not know
// is kept, for the walk's limit to refuse (error 1). Nothing where it cannot be read.
std::optional<std::string> FollowedUrl(const CurlApi& curl, const std::string& from, const std::string& location) {
  CURLU* parsed = curl.UrlNew();
  if (parsed == nullptr) return std::nullopt;
  std::optional<std::string> url;
  char* text = nullptr;
  if (curl.UrlSet(parsed, CURLUPART_URL, from.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl.UrlSet(parsed, CURLUPART_URL, location.c_str(),
                  CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl.UrlGet(parsed, CURLUPART_URL, &text, 0) == CURLUE_OK && text != nullptr)
    url = text;
  if (text != nullptr) curl.Free(text);
  curl.UrlCleanup(parsed);
  return url;
}

// A hop's address for a message, without the user name and password it may hold; its scheme,
// host and port where it cannot be read so.
std::string WithoutCredentials(const CurlApi& curl, const std::string& url, const HopAddress& at) {
  std::string shown = at.Scheme + "://" + at.Host + ":" + at.Port;
  CURLU* parsed = curl.UrlNew();
  if (parsed == nullptr) return shown;
  char* text = nullptr;
  if (curl.UrlSet(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl.UrlSet(parsed, CURLUPART_USER, nullptr, 0) == CURLUE_OK &&
      curl.UrlSet(parsed, CURLUPART_PASSWORD, nullptr, 0) == CURLUE_OK &&
      curl.UrlGet(parsed, CURLUPART_URL, &text, 0) == CURLUE_OK && text != nullptr)
    shown = text;
  if (text != nullptr) curl.Free(text);
  curl.UrlCleanup(parsed);
  return shown;
}

// The words of a refused hop, the same whether its connection or its address told it.
std::string Refusal(bool named, const std::string& from, const std::string& to) {
  const std::string site = "the data site at " + from + ", which is not on this machine, ";
  const std::string why = ": a site elsewhere may not reach this machine's own services.";
  if (named) return "An address named by " + site + "leads to " + to + ", which is, and is refused" + why;
  return "A redirect from " + site + "to " + to + ", which is, is refused" + why;
}

std::string UnjudgedHostRefusal(bool named, const std::string& from, const std::string& host,
                                const std::string& reason =
                                    "behind a proxy, a host written with characters outside ASCII that has no ASCII "
                                    "form cannot be judged") {
  const std::string site = "the data site at " + from + ", which is not on this machine, ";
  const std::string why = ": " + reason + ".";
  if (named) return "An address named by " + site + "leads to " + host + " and is refused" + why;
  return "A redirect from " + site + "to " + host + " is refused" + why;
}

// `words` without the user name and password a proxy's address holds (libcurl's own words may
// repeat the address).
std::string HideProxySecrets(std::string words, const HopProxy& proxy) {
  if (proxy.Url.find('@') == std::string::npos) return words;
  const std::string shown = WithoutSecrets(proxy.Url);
  for (size_t at = words.find(proxy.Url); at != std::string::npos; at = words.find(proxy.Url, at + shown.size()))
    words.replace(at, proxy.Url.size(), shown);
  return words;
}

// A proxy's 407, told as the proxy's question, by its address without secrets.
std::string ProxyPasswordWords(const HopProxy& proxy) {
  const bool given = !proxy.Username.empty() || proxy.Url.find('@') != std::string::npos;
  return "The proxy " + ProxyWords(proxy) +
         (given ? " refused the user name and password set (407)" : " asks for a user name and password (407), and none is set");
}

std::string SecondsText(std::chrono::steady_clock::duration span) {
  const long tenths = static_cast<long>(std::chrono::round<std::chrono::milliseconds>(span).count() + 50) / 100;
  return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "");
}

class Walk {
 public:
  Walk(const CurlApi& curl, CURL* handle, const WebRequest& request, const WebSinks& sinks,
       const std::atomic<bool>& cancel)
      : curl_(curl), handle_(handle), request_(request), sinks_(sinks), cancel_(cancel) {}
  ~Walk() {
    // The handle outlives the walk (its owner may use it again): it keeps no list freed here.
    curl_.EasySetopt(handle_, CURLOPT_RESOLVE, nullptr);
    curl_.EasySetopt(handle_, CURLOPT_CONNECT_TO, nullptr);
    curl_.EasySetopt(handle_, CURLOPT_HTTPHEADER, nullptr);
    if (pinned_ != nullptr) curl_.SlistFreeAll(pinned_);
    if (connectTo_ != nullptr) curl_.SlistFreeAll(connectTo_);
    if (allHeaders_ != nullptr) curl_.SlistFreeAll(allHeaders_);
    if (plainHeaders_ != nullptr) curl_.SlistFreeAll(plainHeaders_);
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  WebOutcome Run();

 private:
  // Where the walk's own address is: known from its writing or its first connection.
  struct Origin {
    bool Known = false;
    std::string Words;
    bool Here = false;
  };

  static curl_socket_t OnOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnWrite(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t);

  bool SetUp(WebOutcome& out);
  void SetRoute(const HopProxy& proxy);
  // The credentials and extra headers a hop to `at` may carry.
  void SetCredentials(const std::optional<HopAddress>& at);
  // Judges a hop through a proxy before it is asked: the refusal, empty where it may go.
  std::optional<std::string> JudgeProxiedHop(const HopAddress& at, const HopProxy& proxy);
  // Where no judgement looks an ftp hop's name up (the walk's own address), the look-up that
  // hands libcurl its address all the same: why it cannot be handed, empty where it was.
  std::optional<std::string> PlaceUnjudgedFtpHop(const HopAddress& at, const HopProxy& proxy);
  // The walk's look-up of a hop's name, for at most `limit` and within the deadline; nothing
  // where it was cancelled or the deadline passed meanwhile.
  std::optional<HostPlace> LookUp(const std::string& host, std::chrono::milliseconds limit);
  // Hands libcurl the looked-up addresses of a hop's name, for a proxy that takes addresses;
  // false where the look-up gave none.
  bool HandAddresses(const HopAddress& at, const HostPlace& place);
  // The request's deadline has passed; false where it has none.
  bool Overdue() const { return request_.Deadline && std::chrono::steady_clock::now() >= *request_.Deadline; }
  // The time left before the request's deadline, none below 0; only where it has one.
  std::chrono::milliseconds TimeLeft() const;
  bool TakeHeaderLine(std::string_view line);

  const CurlApi& curl_;
  CURL* handle_;
  const WebRequest& request_;
  const WebSinks& sinks_;
  const std::atomic<bool>& cancel_;
  char errorText_[CURL_ERROR_SIZE] = {};
  Origin origin_;
  std::optional<HopAddress> first_;
  curl_slist* allHeaders_ = nullptr;
  curl_slist* plainHeaders_ = nullptr;  // without Authorization and Cookie lines
  curl_slist* pinned_ = nullptr;        // the judged addresses of names libcurl resolves here
  curl_slist* connectTo_ = nullptr;     // an ftp hop's judged address, for both its connections
  // The hop under way.
  bool proxied_ = false;
  bool named_ = false;  // its address was named by a remote source, not reached by a redirect
  std::string refusal_;
  bool cancelled_ = false;
  bool timedOut_ = false;  // the deadline passed
  // Its response under way.
  long status_ = 0;
  bool holding_ = false;  // a 3xx whose lines wait for the end of its headers
  bool locationSeen_ = false;
  bool redirecting_ = false;
  bool redirectBodyEndless_ = false;
  std::vector<std::string> held_;
  size_t heldBytes_ = 0;
  std::int64_t bodyGiven_ = 0;
};

curl_socket_t Walk::OnOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address) {
  auto* w = static_cast<Walk*>(self);
  // A connection to a proxy tells nothing of where it leads: that was judged by its address.
  if (purpose == CURLSOCKTYPE_IPCXN && !w->proxied_) {
    const sockaddr* to = &address->addr;
    // The download's own address may be anywhere: where it is is taken from the connection
    // that answered (Run), not from an attempt that may have failed.
    if (w->origin_.Known && !w->origin_.Here && OnThisMachine(to)) {
      w->refusal_ = Refusal(w->named_, w->origin_.Words, AddressText(to));
      return CURL_SOCKET_BAD;
    }
  }
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

bool Walk::TakeHeaderLine(std::string_view line) {
  if (line.size() > 5 && line.substr(0, 5) == "HTTP/") {
    const size_t space = line.find(' ');
    status_ = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    holding_ = status_ / 100 == 3 && status_ != 304;
    locationSeen_ = false;
    held_.clear();
    heldBytes_ = 0;
  } else if (holding_ && line.size() > 9 && Platform::EqualsIgnoreCase(line.substr(0, 9), "location:")) {
    locationSeen_ = true;
  }
  const bool end = Platform::Trim(line).empty();
  if (holding_) {
    if (!end) {
      if (heldBytes_ + line.size() <= kHeldHeaderBytes) held_.emplace_back(line);
      heldBytes_ += line.size();
      return true;
    }
    holding_ = false;
    // libcurl follows the first Location of a 3xx, and so does the walk.
    if (locationSeen_) {
      redirecting_ = true;
      return true;
    }
    for (const std::string& kept : held_)
      if (sinks_.Header && !sinks_.Header(kept)) return false;
    held_.clear();
  }
  return !sinks_.Header || sinks_.Header(line);
}

size_t Walk::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* w = static_cast<Walk*>(self);
  return w->TakeHeaderLine(std::string_view(data, size * count)) ? size * count : 0;
}

size_t Walk::OnWrite(char* data, size_t size, size_t count, void* self) {
  auto* w = static_cast<Walk*>(self);
  const size_t bytes = size * count;
  // A redirect's body is nobody's (libcurl reads none where it can, below).
  if (w->redirecting_) return bytes;
  if (w->sinks_.Body && !w->sinks_.Body(data, bytes)) return 0;
  w->bodyGiven_ += static_cast<std::int64_t>(bytes);
  return bytes;
}

int Walk::OnProgress(void* self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* w = static_cast<Walk*>(self);
  if (w->cancel_.load()) {
    w->cancelled_ = true;
    return 1;
  }
  if (w->Overdue()) {
    w->timedOut_ = true;
    return 1;
  }
  // libcurl reads a redirect's body past where the connection stays open; one that does not
  // end must not hold the download.
  if (w->redirecting_ && now > kRedirectBodyBytes) {
    w->redirectBodyEndless_ = true;
    return 1;
  }
  if (w->sinks_.Progress && !w->sinks_.Progress(w->bodyGiven_, w->redirecting_ ? 0 : total)) return 1;
  return 0;
}

bool Walk::SetUp(WebOutcome& out) {
  CURL* c = handle_;
  if (!LimitSchemes(curl_.EasySetopt, c, request_.Protocols.c_str())) {
    out.Code = CURLE_UNKNOWN_OPTION;
    out.Description = "This libcurl cannot limit downloads to " + request_.Protocols + "; nothing is fetched.";
    return false;
  }
  curl_.EasySetopt(c, CURLOPT_ERRORBUFFER, errorText_);
  curl_.EasySetopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_.EasySetopt(c, CURLOPT_USERAGENT, kUserAgent);
  // A look-up that never answers holds its own thread, not the end of a cancelled walk.
  curl_.EasySetopt(c, CURLOPT_QUICK_EXIT, 1L);
  // libcurl follows no redirect: with none allowed it reports the one it would follow, and
  // treats the redirect's body as when following (ends at the headers where the connection
  // closes, else reads past it).
  curl_.EasySetopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_.EasySetopt(c, CURLOPT_MAXREDIRS, 0L);
  // The route is set for each hop; libcurl must not send a host past it by a variable.
  curl_.EasySetopt(c, CURLOPT_NOPROXY, "");
  curl_.EasySetopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_.EasySetopt(c, CURLOPT_OPENSOCKETFUNCTION, &Walk::OnOpenSocket);
  curl_.EasySetopt(c, CURLOPT_OPENSOCKETDATA, this);
  curl_.EasySetopt(c, CURLOPT_HEADERFUNCTION, &Walk::OnHeader);
  curl_.EasySetopt(c, CURLOPT_HEADERDATA, this);
  curl_.EasySetopt(c, CURLOPT_WRITEFUNCTION, &Walk::OnWrite);
  curl_.EasySetopt(c, CURLOPT_WRITEDATA, this);
  curl_.EasySetopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_.EasySetopt(c, CURLOPT_XFERINFOFUNCTION, &Walk::OnProgress);
  curl_.EasySetopt(c, CURLOPT_XFERINFODATA, this);
  for (const std::string& line : request_.HeaderLines) {
    const std::string name = Platform::ToLowerAscii(Platform::Trim(std::string_view(line).substr(0, line.find(':'))));
    const bool secret = name == "authorization" || name == "cookie" || name == "proxy-authorization";
    for (curl_slist** list : {&allHeaders_, &plainHeaders_}) {
      if (secret && list == &plainHeaders_) continue;
      curl_slist* grown = curl_.SlistAppend(*list, line.c_str());
      if (grown == nullptr) {
        out.Code = CURLE_OUT_OF_MEMORY;
        out.Description = curl_.EasyStrerror(CURLE_OUT_OF_MEMORY);
        return false;
      }
      *list = grown;
    }
  }
  return true;
}

void Walk::SetRoute(const HopProxy& proxy) {
  CURL* c = handle_;
  curl_.EasySetopt(c, CURLOPT_PROXY, proxy.Url.c_str());  // "" for none: no variable is read
  curl_.EasySetopt(c, CURLOPT_PROXYPORT, proxy.Port);
  curl_.EasySetopt(c, CURLOPT_PROXYUSERNAME, proxy.Username.empty() ? nullptr : proxy.Username.c_str());
  curl_.EasySetopt(c, CURLOPT_PROXYPASSWORD, proxy.Username.empty() ? nullptr : proxy.Password.c_str());
}

void Walk::SetCredentials(const std::optional<HopAddress>& at) {
  const bool own = at && first_ && SameAuthority(*at, *first_);
  const bool given = own && !request_.Username.empty() && !request_.Password.empty();
  curl_.EasySetopt(handle_, CURLOPT_USERNAME, given ? request_.Username.c_str() : nullptr);
  curl_.EasySetopt(handle_, CURLOPT_PASSWORD, given ? request_.Password.c_str() : nullptr);
  curl_slist* headers = own ? allHeaders_ : plainHeaders_;
  curl_.EasySetopt(handle_, CURLOPT_HTTPHEADER, headers);
}

std::optional<std::string> Walk::JudgeProxiedHop(const HopAddress& at, const HopProxy& proxy) {
  // A name still outside ASCII has no ASCII form (AddressOf): nothing to judge it by.
  if (HasNonAscii(at.Host)) return UnjudgedHostRefusal(named_, origin_.Words, at.Host);
  // Only where libcurl hands the proxy what it looks up is the full time worth waiting for.
  const std::chrono::milliseconds ownLimit = std::chrono::seconds(request_.ConnectSeconds);
  const std::optional<HostPlace> place =
      LookUp(at.Host, proxy.ResolvesHere ? ownLimit
                                         : std::min<std::chrono::milliseconds>(ownLimit, kLookUpBesideAResolvingProxy));
  if (!place) return std::nullopt;
  if (place->OnThisMachine) return Refusal(named_, origin_.Words, place->Address);
  // A proxy that takes addresses is handed what libcurl resolves: it must be what was judged,
  // and a name that gave nothing here in time is not looked up again unjudged.
  if (proxy.ResolvesHere && !HandAddresses(at, *place))
    return UnjudgedHostRefusal(named_, origin_.Words, at.Host,
                               "its name gave no address here in time to be judged, and this machine would look "
                               "it up again for a proxy that takes addresses");
  return std::nullopt;
}

std::optional<std::string> Walk::PlaceUnjudgedFtpHop(const HopAddress& at, const HopProxy& proxy) {
  const std::optional<HostPlace> place = LookUp(at.Host, std::chrono::seconds(request_.ConnectSeconds));
  if (!place || HandAddresses(at, *place)) return std::nullopt;
  return std::string(curl_.EasyStrerror(CURLE_COULDNT_RESOLVE_HOST)) + ": " + at.Host +
         " gave no address here in time to be handed to the proxy " + ProxyWords(proxy) + ", which takes addresses";
}

std::optional<HostPlace> Walk::LookUp(const std::string& host, std::chrono::milliseconds limit) {
  const std::optional<HostPlace> place = PlaceOf(host, request_.Deadline ? std::min(TimeLeft(), limit) : limit, cancel_);
  if (!place) {
    cancelled_ = true;
    return std::nullopt;
  }
  if (Overdue()) {
    timedOut_ = true;
    return std::nullopt;
  }
  return place;
}

bool Walk::HandAddresses(const HopAddress& at, const HostPlace& place) {
  if (IsAddressLiteral(at.Host)) return true;
  if (place.Resolved.empty()) return false;
  if (IsFtp(at)) {
    // The data connection's look-up is of the port the server gave, which no pin names:
    // libcurl is told the address to connect to for both, and keeps the name for a
    // certificate. A SOCKS proxy is handed one address, and SOCKS4 carries IPv4 alone.
    const auto ipv4 = std::find_if(place.Resolved.begin(), place.Resolved.end(),
                                   [](const std::string& address) { return address.find(':') == std::string::npos; });
    const std::string& address = ipv4 != place.Resolved.end() ? *ipv4 : place.Resolved.front();
    const std::string entry = at.Host + ":" + at.Port + ":" +
                              (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":";
    connectTo_ = curl_.SlistAppend(nullptr, entry.c_str());
    curl_.EasySetopt(handle_, CURLOPT_CONNECT_TO, connectTo_);
    return connectTo_ != nullptr;
  }
  std::string entry = at.Host + ":" + at.Port + ":";
  for (const std::string& address : place.Resolved)
    entry += (entry.back() == ':' ? "" : ",") + (address.find(':') != std::string::npos ? "[" + address + "]" : address);
  curl_slist* grown = curl_.SlistAppend(pinned_, entry.c_str());
  if (grown != nullptr) pinned_ = grown;
  curl_.EasySetopt(handle_, CURLOPT_RESOLVE, pinned_);
  return true;
}

std::chrono::milliseconds Walk::TimeLeft() const {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*request_.Deadline - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

WebOutcome Walk::Run() {
  const auto started = std::chrono::steady_clock::now();
  WebOutcome out;
  if (!SetUp(out)) return out;
  first_ = AddressOf(curl_, request_.URL);
  if (!request_.NamedBy.empty()) {
    // Where the source that named the address is, told by its writing alone.
    const std::optional<HopAddress> source = AddressOf(curl_, request_.NamedBy);
    const HostPlace place = source ? PlaceAsWritten(source->Host) : HostPlace{request_.NamedBy, false, {}};
    origin_ = {true, place.Address, place.OnThisMachine};
  }
  std::string url = request_.URL;
  for (;;) {
    const std::optional<HopAddress> at = AddressOf(curl_, url);
    // libcurl is given the host in the form it is judged by.
    if (at && !at->AsciiUrl.empty()) url = at->AsciiUrl;
    const HopProxy proxy = at ? ProxyFor(at->Scheme, at->Host, request_.Proxy) : HopProxy{};
    proxied_ = !proxy.Url.empty();
    named_ = out.Redirects == 0 && !request_.NamedBy.empty();
    // A hop's address handed to libcurl is for that hop alone.
    if (connectTo_ != nullptr) {
      curl_.EasySetopt(handle_, CURLOPT_CONNECT_TO, nullptr);
      curl_.SlistFreeAll(connectTo_);
      connectTo_ = nullptr;
    }
    if (at && proxied_) {
      const bool judged = origin_.Known && !origin_.Here;
      if (!origin_.Known) {
        const HostPlace place = PlaceAsWritten(at->Host);
        origin_ = {true, place.Address, place.OnThisMachine};
      }
      if (judged) {
        if (const std::optional<std::string> refused = JudgeProxiedHop(*at, proxy)) {
          out.Code = CURLE_COULDNT_CONNECT;
          out.Refused = true;
          out.Description = *refused;
          return out;
        }
      } else if (proxy.ResolvesHere && IsFtp(*at)) {
        // Its two connections go where one look-up put it, judged or not.
        if (const std::optional<std::string> failed = PlaceUnjudgedFtpHop(*at, proxy)) {
          out.Code = CURLE_COULDNT_RESOLVE_HOST;
          out.Description = *failed;
          return out;
        }
      }
    }
    if (cancelled_ || timedOut_ || Overdue()) break;
    // Each hop within the time left of the whole.
    if (request_.Deadline)
      curl_.EasySetopt(handle_, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, TimeLeft().count())));
    curl_.EasySetopt(handle_, CURLOPT_URL, url.c_str());
    SetRoute(proxy);
    SetCredentials(at);
    errorText_[0] = '\0';
    status_ = 0;
    holding_ = locationSeen_ = redirecting_ = redirectBodyEndless_ = false;
    held_.clear();

    CURLcode code = curl_.EasyPerform(handle_);
    long status = 0;
    curl_.EasyGetinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    // An FTP server's reply code is no HTTP status; through an HTTP proxy the answer is HTTP.
    const bool proxyFetched = at && IsFtp(*at) && proxied_ && SpeaksHttp(proxy);
    const bool httpAnswered = at && (at->Scheme == "http" || at->Scheme == "https" || proxyFetched);
    out.Status = httpAnswered ? status : 0;
    out.ProxyAnswered = proxyFetched && status != 0
                            ? "The proxy " + ProxyWords(proxy) + " answered for " + WithoutCredentials(curl_, url, *at)
                            : std::string();
    if (!origin_.Known) {
      char* answered = nullptr;
      curl_.EasyGetinfo(handle_, CURLINFO_PRIMARY_IP, &answered);
      const HostPlace place = PlaceAsWritten(answered != nullptr ? answered : "");
      origin_ = {true, place.Address, place.OnThisMachine};
    }
    // libcurl, allowed no redirect, counts a response it would follow and the walk does not
    // (a 304 with a Location) as one too many.
    if (code == CURLE_TOO_MANY_REDIRECTS && !redirecting_) code = CURLE_OK;
    if (!refusal_.empty()) {
      out.Code = CURLE_COULDNT_CONNECT;
      out.Refused = true;
      out.Description = refusal_;
      return out;
    }
    if (cancelled_ || cancel_.load() || timedOut_) break;
    // libcurl counts the hop's time-out, the time left, in whole milliseconds from its own start.
    if (code == CURLE_OPERATION_TIMEDOUT && request_.Deadline &&
        std::chrono::steady_clock::now() + std::chrono::milliseconds(50) >= *request_.Deadline) {
      timedOut_ = true;
      break;
    }
    if (redirectBodyEndless_) {
      out.Code = CURLE_WEIRD_SERVER_REPLY;
      out.Description = std::string(curl_.EasyStrerror(CURLE_WEIRD_SERVER_REPLY)) +
                        ": the data site's redirect came with a body of more than " +
                        std::to_string(kRedirectBodyBytes) + " bytes, which is not read; it is not followed";
      return out;
    }
    if (redirecting_ && (code == CURLE_OK || code == CURLE_TOO_MANY_REDIRECTS)) {
      char* next = nullptr;
      curl_.EasyGetinfo(handle_, CURLINFO_REDIRECT_URL, &next);
      if (next == nullptr) {
        out.Code = CURLE_URL_MALFORMAT;
        out.Description = std::string(curl_.EasyStrerror(CURLE_URL_MALFORMAT)) + ": the redirect names no address";
        return out;
      }
      if (out.Redirects >= request_.MaxRedirects) {
        out.Code = CURLE_TOO_MANY_REDIRECTS;
        out.Description = std::string(curl_.EasyStrerror(CURLE_TOO_MANY_REDIRECTS)) + ": Maximum (" +
                          std::to_string(request_.MaxRedirects) + ") redirects followed";
        return out;
      }
      const std::optional<std::string> followed = FollowedUrl(curl_, url, next);
      if (!followed) {
        out.Code = CURLE_URL_MALFORMAT;
        out.Description = std::string(curl_.EasyStrerror(CURLE_URL_MALFORMAT)) + ": the redirect's address cannot be read";
        return out;
      }
      ++out.Redirects;
      url = *followed;
      continue;
    }
    long tunnelStatus = 0;
    curl_.EasyGetinfo(handle_, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
    // A SOCKS proxy passes the site's own 407 on as the site's, and so does an HTTP proxy's
    // tunnel for https: there only the tunnel's answer is the proxy's (none where it is reused).
    const bool proxyAnswered =
        (at && at->Scheme == "https") ? tunnelStatus == 407 : (status == 407 || tunnelStatus == 407);
    if (proxied_ && SpeaksHttp(proxy) && proxyAnswered) {
      out.ProxyAsksPassword = true;
      out.Code = CURLE_LOGIN_DENIED;
      out.Description = ProxyPasswordWords(proxy);
      return out;
    }
    out.Code = code;
    if (code != CURLE_OK) {
      std::string words = curl_.EasyStrerror(code);
      if (errorText_[0] != '\0') words += ": " + std::string(errorText_);
      // A dead proxy is no outage of the data site.
      if (proxied_ && (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_PROXY))
        words = "The proxy " + ProxyWords(proxy) + " cannot be reached" +
                (out.Redirects == 0 ? ", so nothing was asked of the data site: " : ": ") + words;
      out.Description = HideProxySecrets(std::move(words), proxy);
    }
    return out;
  }
  if (request_.Deadline && !cancelled_ && !cancel_.load()) {
    out.Overdue = true;
    out.Code = CURLE_OPERATION_TIMEDOUT;
    out.Description = std::string(curl_.EasyStrerror(CURLE_OPERATION_TIMEDOUT)) + ": the download did not end within the " +
                      SecondsText(*request_.Deadline - started) + " seconds it was given";
    return out;
  }
  out.Code = CURLE_ABORTED_BY_CALLBACK;
  out.Cancelled = true;
  out.Description = curl_.EasyStrerror(CURLE_ABORTED_BY_CALLBACK);
  return out;
}

}  // namespace

WebOutcome WalkHops(const CurlApi& curl, CURL* handle, const WebRequest& request, const WebSinks& sinks,
                    const std::atomic<bool>& cancel) {
  Walk walk(curl, handle, request, sinks, cancel);
  return walk.Run();
}

}  // namespace NBRDownload
