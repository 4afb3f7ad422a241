#include "Protocol.h"

#include <charconv>
#include <limits>

#include "Convert.h"
#include "Error.h"
#include "Text.h"
#include "Utils.h"

namespace NBRDownload::Protocol {

namespace {
constexpr char kProtocolSource[] = "NBRDownload.Protocol";

// A plain decimal number, optionally negative; nothing else in the field.
bool ReadNumber(std::string_view text, std::int64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && ptr == last;
}

std::int32_t Cap32(std::int64_t value) {
  if (value < 0) return 0;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}
std::string JoinFields(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ' ';
    out += fields[i];
  }
  return out;
}

}  // namespace

std::string MaskAddress(const std::string& url) {
  const size_t scheme = url.find("://");
  size_t from = scheme == std::string::npos ? url.find(':') : scheme + 3;
  if (from == std::string::npos) return url;
  if (scheme == std::string::npos) ++from;
  const size_t colon = url.find(':', from);
  const size_t pathStart = url.find_first_of("/?#", from);
  const size_t lastAt = url.rfind('@');
  if (colon == std::string::npos || lastAt == std::string::npos || lastAt < colon) return url;
  if (pathStart != std::string::npos && pathStart < colon) return url;  // a colon in the path
  // The password ends at the last "@" of the host part; when there is none there, the
  // password itself holds a "/" and ends at the last "@" of all (masking more, never less).
  size_t at = lastAt;
  if (pathStart != std::string::npos) {
    const size_t hostAt = url.rfind('@', pathStart);
    if (hostAt != std::string::npos && hostAt > colon) at = hostAt;
  }
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

std::string MaskAddresses(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(" \t\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    out += MaskAddress(std::string(text.substr(start, end - start)));
    if (end < text.size()) out += text[end];
    start = end + 1;
  }
  return out;
}

std::vector<std::string> SplitFields(std::string_view text) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t blank = text.find(' ', start);
    if (blank == std::string_view::npos) {
      fields.emplace_back(text.substr(start));
      return fields;
    }
    fields.emplace_back(text.substr(start, blank - start));
    start = blank + 1;
  }
}

std::string DateText(Platform::Date date) { return Platform::FromDate(date); }

Platform::Date ReadDateText(std::string_view text) { return Platform::ToDate(text); }

std::string BuildGet(const GetRequest& request) {
  std::string text(kGet);
  text += ' ';
  text += Utils::URLEncode(request.URL);
  text += ' ';
  text += request.ID;
  text += ' ';
  text += Utils::URLEncode(DateText(request.LastUpdated));
  if (!request.Username.empty() && !request.Password.empty()) {
    text += ' ';
    text += Utils::URLEncode(request.Username);
    text += ' ';
    text += Utils::URLEncode(request.Password);
  } else {
    text += "  ";
  }
  text += ' ';
  text += Utils::URLEncode(request.Headers);
  return text;
}

GetRequest ReadGet(std::string_view datagram) {
  const std::vector<std::string> fields = SplitFields(datagram);
  if (fields.size() != 7 || !Platform::EqualsIgnoreCase(fields[0], kGet))
    Platform::Raise(Platform::InvalidArgument, kProtocolSource,
                    "Malformed GET: " + std::to_string(fields.size()) + " fields instead of 7");
  GetRequest request;
  request.URL = Utils::URLDecode(fields[1]);
  request.ID = fields[2];
  request.Username = Utils::URLDecode(fields[4]);
  request.Password = Utils::URLDecode(fields[5]);
  request.Headers = Utils::URLDecode(fields[6]);
  request.LastUpdated = ReadDateText(Utils::URLDecode(fields[3]));
  return request;
}

Reply ReadReply(std::string_view datagram) {
  const std::vector<std::string> fields = SplitFields(datagram);
  const std::string& verb = fields[0];
  Reply reply;
  auto malformed = [&reply] {
    reply = Reply{};
    reply.Kind = ReplyKind::Malformed;
    return reply;
  };
  if (Platform::EqualsIgnoreCase(verb, kProgress)) {
    std::int64_t received = 0, total = 0;
    if (fields.size() < 3 || !ReadNumber(fields[1], received) || !ReadNumber(fields[2], total)) return malformed();
    reply.Kind = ReplyKind::Progress;
    reply.Received = Cap32(received);
    reply.Total = Cap32(total);
  } else if (Platform::EqualsIgnoreCase(verb, kComplete)) {
    if (fields.size() < 2 || !Platform::IsDate(Utils::URLDecode(fields[1]))) return malformed();
    reply.Kind = ReplyKind::Complete;
    reply.LastModified = ReadDateText(Utils::URLDecode(fields[1]));
  } else if (Platform::EqualsIgnoreCase(verb, kNotUpdated)) {
    reply.Kind = ReplyKind::NotUpdated;
  } else if (Platform::EqualsIgnoreCase(verb, kErrorReply)) {
    std::int64_t number = 0;
    if (fields.size() < 2 || !ReadNumber(fields[1], number) || number < std::numeric_limits<std::int16_t>::min() ||
        number > std::numeric_limits<std::int16_t>::max())
      return malformed();
    reply.Kind = ReplyKind::Error;
    reply.ErrorCode = static_cast<std::int16_t>(number);
    reply.Description = fields.size() > 2 ? Utils::URLDecode(fields[2]) : std::string();
  }
  return reply;
}

std::string ProgressReply(std::int64_t received, std::int64_t total) {
  return std::string(kProgress) + ' ' + std::to_string(Cap32(received)) + ' ' + std::to_string(Cap32(total));
}

std::string CompleteReply(Platform::Date lastModified) {
  return std::string(kComplete) + ' ' + Utils::URLEncode(DateText(lastModified));
}

std::string ErrorReply(int number, std::string_view description) {
  // Descriptions may quote the address; what is sent back and logged never shows a password.
  return std::string(kErrorReply) + ' ' + std::to_string(number) + ' ' + Utils::URLEncode(MaskAddresses(description));
}

std::string Redacted(const std::string& text) {
  std::vector<std::string> fields = SplitFields(text);
  if (!Platform::EqualsIgnoreCase(fields[0], kGet)) return text;
  if (fields.size() > 1) {
    const std::string url = Utils::URLDecode(fields[1]);
    const std::string masked = MaskAddress(url);
    if (masked != url) fields[1] = Utils::URLEncode(masked);
  }
  // Password and extra headers (which may carry authorisation) never reach the log.
  if (fields.size() > 5 && !fields[5].empty()) fields[5] = "***";
  if (fields.size() > 6 && !fields[6].empty()) fields[6] = "***";
  return JoinFields(fields);
}

}  // namespace NBRDownload::Protocol
