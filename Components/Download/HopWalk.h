#pragma once
// Every download of the program, the engine's and the client's, walks its hops here: one
// piece of code decides each hop's route (a proxy or none) and its next hop (the redirect it
// follows), tells libcurl both, and judges the hop before it is asked. libcurl follows no
// redirect and reads no proxy variable of its own, so nothing is decided twice.
//
// A data site not on this machine cannot lead a download to one that is: a hop from it to a
// loopback address (or another of this machine's own) is refused with the reason, judged by
// the connection it opens or, through a proxy, by the host it names before it is asked. The
// download's own address counts as on this machine only where it is written so (a literal
// address of this machine, "localhost", a ".localhost" name) or, without a proxy, where its
// connection went there; an address a remote source named (an avatar in a feed) is judged as
// a redirect from that source. A proxy that takes addresses is handed the judged ones, for an
// ftp hop's data connection too, and an ftp download's own name is looked up once for both
// its connections.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CurlApi.h"
#include "ProxyChoice.h"

namespace NBRDownload {

// What every download of the program, the engine's and the client's, says it is.
inline constexpr char kUserAgent[] = "Nimbrel";

struct WebRequest {
  std::string URL;
  // The schemes libcurl may use, for the address and every hop after it.
  std::string Protocols = "http,https";
  int MaxRedirects = 10;
  // For the http and https hops: the setting where the user turned one on (an empty Server
  // then means no proxy at all); nothing means the environment's (ProxyChoice.h).
  std::optional<WebProxy> Proxy;
  // Sent only to the first address's scheme, host and port, never to a redirect elsewhere.
  std::string Username;
  std::string Password;
  // Extra request headers, one a line; an Authorization or Cookie line only to the first
  // address's scheme, host and port.
  std::vector<std::string> HeaderLines;
  // Also the bound of a name look-up the judgement of a hop makes (within the Deadline); behind
  // a proxy that looks names up itself, two seconds at most.
  long ConnectSeconds = 90;
  // The address of the remote source that named URL (the feed an avatar's address came
  // from); empty where the user did (a catalog, the settings).
  std::string NamedBy;
  // Where given, the whole walk ends by then, its name look-ups included
  // (CURLE_OPERATION_TIMEDOUT).
  std::optional<std::chrono::steady_clock::time_point> Deadline;
};

struct WebSinks {
  // Each header line of every response that is not followed, as it came ("\r\n" included).
  std::function<bool(std::string_view line)> Header;
  // The body of the response that is not followed; a redirect's body is never given.
  std::function<bool(const char* data, std::size_t size)> Body;
  // At least once a second while a hop runs, with the bytes of the body given so far and the
  // length its response stated (0 where none). False from any of the three ends the walk.
  std::function<bool(std::int64_t received, std::int64_t total)> Progress;
};

struct WebOutcome {
  // libcurl's result of the last hop; CURLE_ABORTED_BY_CALLBACK where a sink ended the walk
  // or it was cancelled, CURLE_COULDNT_CONNECT where a hop was refused,
  // CURLE_OPERATION_TIMEDOUT where the Deadline passed, CURLE_LOGIN_DENIED where the proxy
  // answered 407.
  CURLcode Code = CURLE_OK;
  // Of the last response where it came in HTTP, 0 where none came or the last hop's answer was
  // FTP's: the one test of whether a download's answer is HTTP, an HTTP proxy's for an ftp
  // site included (the proxy fetches the file itself and answers in HTTP).
  long Status = 0;
  // Where that answer was an HTTP proxy's for an ftp site, who answered, in words ("The proxy
  // p:3128 answered for ftp://site/file", no user name or password); empty where the site did.
  std::string ProxyAnswered;
  // Why the walk failed, in words (libcurl's own, or the refusal's); empty where it did not.
  std::string Description;
  bool Refused = false;  // a hop led from a site elsewhere to this machine
  bool Cancelled = false;
  // The Deadline ended the walk; a hop's own time-out before it (a look-up or connection
  // that took its connect time-out) is libcurl's, told in its words.
  bool Overdue = false;
  // The proxy of the last hop answered 407: it asks for a user name and password, or refused
  // the ones given; Description says so in words.
  bool ProxyAsksPassword = false;
  int Redirects = 0;
};

// Runs the walk on `handle`, a handle of its own, which the caller has set up with everything
// but what this owns: the address, the schemes, the route, the following of redirects,
// credentials, extra headers and the User-Agent, and the header, write, progress and socket
// callbacks. A time-out set on the handle holds for each hop; with a Deadline, the walk sets
// each hop's to the time left. Returns when the last hop has ended; `cancel` ends it within a
// second, also while a name is looked up.
WebOutcome WalkHops(const CurlApi& curl, CURL* handle, const WebRequest& request, const WebSinks& sinks,
                    const std::atomic<bool>& cancel);

}  // namespace NBRDownload
