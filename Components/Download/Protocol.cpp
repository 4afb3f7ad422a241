#include "Protocol.h"

#include <charconv>
#include <limits>

#include "Convert.h"
#include "Error.h"
#include "Text.h"
#include "Utils.h"

namespace NBRDownload::Protocol {

namespace {
constexpr char kSource[] = "NBRDownload.Protocol";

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

// "scheme://user:secret@host/" shows as "scheme://user:***@host/".
std::string MaskUrlPassword(const std::string& url) {
  const size_t start = url.find("://");
  if (start == std::string::npos) return url;
  const size_t hostEnd = url.find('/', start + 3);
  const size_t at = url.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd);
  if (at == std::string::npos || at < start) return url;
  const size_t colon = url.find(':', start + 3);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}
}  // namespace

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
    Platform::Raise(Platform::InvalidArgument, kSource,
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
  return std::string(kErrorReply) + ' ' + std::to_string(number) + ' ' + Utils::URLEncode(description);
}

std::string Redacted(const std::string& text) {
  std::vector<std::string> fields = SplitFields(text);
  if (!Platform::EqualsIgnoreCase(fields[0], kGet)) return text;
  if (fields.size() > 1) {
    const std::string url = Utils::URLDecode(fields[1]);
    const std::string masked = MaskUrlPassword(url);
    if (masked != url) fields[1] = Utils::URLEncode(masked);
  }
  // Password and extra headers (which may carry authorisation) never reach the log.
  if (fields.size() > 5 && !fields[5].empty()) fields[5] = "***";
  if (fields.size() > 6 && !fields[6].empty()) fields[6] = "***";
  return JoinFields(fields);
}

}  // namespace NBRDownload::Protocol
