/*
 * Decides whether an offered version is above the one built into the client. Surrounding spaces
 * are dropped, and the major and minor parts must then be whole numbers, or the comparison ends in
 * an error.
 */
#include "ProgramVersion.h"

#include <charconv>

#include "Error.h"

namespace NBRClient::ProgramVersion {

namespace {
int Number(std::string_view text, const std::string& whole) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops quietly at the first character it cannot use, so the end is checked too: "7b"
  // is refused, not read as 7.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0)
    Platform::Raise(Platform::TypeMismatch, "ProgramVersion", "Type mismatch: \"" + whole + "\" is no version");
  return value;
}
}  // namespace

bool IsNewer(const std::string& offered) {
  std::string_view text = offered;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const auto dot = text.find('.');
  const int major = Number(text.substr(0, dot), offered);
  // A revision after the minor number does not count.
  std::string_view rest = dot == std::string_view::npos ? std::string_view("0") : text.substr(dot + 1);
  // "2.10.3" leaves "10" here. "3" counts as 3.0, but "3." fails on its empty minor part.
  rest = rest.substr(0, rest.find('.'));
  const int minor = Number(rest, offered);
  return major != Major ? major > Major : minor > Minor;
}

}  // namespace NBRClient::ProgramVersion
