#pragma once
// The text of the engine protocol: one command or reply per datagram, fields separated by
// single blanks, free text URL-encoded. Both ends build and read datagrams only here, so a
// change to a field is made once.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "DateTime.h"

namespace NBRDownload::Protocol {

// Commands, as sent.
inline constexpr std::string_view kStatus = "STATUS";
inline constexpr std::string_view kGet = "GET";
inline constexpr std::string_view kCancel = "CANCEL";
inline constexpr std::string_view kRebroadcast = "REBROADCAST";
inline constexpr std::string_view kShutdown = "SHUTDOWN";

// Replies, as sent; receivers compare them without regard to case.
inline constexpr std::string_view kReady = "Ready";
inline constexpr std::string_view kProgress = "PROGRESS";
inline constexpr std::string_view kComplete = "COMPLETE";
inline constexpr std::string_view kNotUpdated = "NOT_UPDATED";
inline constexpr std::string_view kErrorReply = "ERROR";

// Error numbers with a fixed meaning for the client.
inline constexpr int kUnrecognizedProtocol = 502;
inline constexpr int kNotModified = 20152;  // never sent: it becomes "NOT_UPDATED"
inline constexpr int kInterrupted = 20302;  // a transfer cancelled by its client
inline constexpr int kTooLarge = 63;        // a download over its byte limit (libcurl's number)
inline constexpr int kUnableToStart = 1001;  // the controller's: the engine could not be started
inline constexpr int kReplyLost = 1002;     // the controller's: a final reply lost on the way
inline constexpr int kEngineRestarted = 1003;  // the controller's: a download ended by a restart
inline constexpr int kEngineEnded = 1004;      // the controller's: a download ended by the engine's own end

// Splits at every blank: "a  b" gives "a", "", "b"; a trailing blank gives a last empty field.
std::vector<std::string> SplitFields(std::string_view text);

// A date as the general date text of the fixed regional profile, and back (error 13 when
// the text is no date). Protocol dates are local times.
std::string DateText(Platform::Date date);
Platform::Date ReadDateText(std::string_view text);

// The fields of one download request.
struct GetRequest {
  std::string URL;
  std::string ID;
  Platform::Date LastUpdated = 0;
  std::string Username;
  std::string Password;
  std::string Headers;
};

// "GET", URL, ID, date, user name, password, headers: always seven fields. Credentials go
// only as a pair; either one empty sends neither.
std::string BuildGet(const GetRequest& request);

// The engine's reading of a "GET" datagram: exactly seven fields, the encoded ones decoded.
// Raises error 5 for any other shape and error 13 for a date that does not read.
GetRequest ReadGet(std::string_view datagram);

enum class ReplyKind { Other, Progress, Complete, NotUpdated, Error, Malformed };

struct Reply {
  ReplyKind Kind = ReplyKind::Other;
  std::int32_t Received = 0;
  std::int32_t Total = 0;
  Platform::Date LastModified = 0;
  std::int16_t ErrorCode = 0;
  std::string Description;
};

// The controller's reading of a reply; never throws. A known verb whose numbers or date do
// not read gives Malformed, which the controller only reports.
Reply ReadReply(std::string_view datagram);

// Replies as the engine sends them. Byte counts beyond 32 bits are capped, since the client
// reads them into 32-bit fields.
std::string ProgressReply(std::int64_t received, std::int64_t total);
std::string CompleteReply(Platform::Date lastModified);
std::string ErrorReply(int number, std::string_view description);

// An address fit for a log or a reply: "scheme://user:secret@host/" shows as
// "scheme://user:***@host/", also when the password holds a "/" or the scheme is unknown.
std::string MaskAddress(const std::string& url);
// The same for every blank-separated word of a text (an error description).
std::string MaskAddresses(std::string_view text);

// A datagram text fit for a log or a window: the password and the extra headers of a "GET"
// and any password inside its URL are masked.
std::string Redacted(const std::string& text);

}  // namespace NBRDownload::Protocol
