#pragma once
// Small text helpers shared by every component: ASCII case folding and trimming. None of
// them depends on the process locale.
#include <string>
#include <string_view>

namespace Platform {

std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
std::string Trim(std::string_view s);
// Replaces every occurrence of `from` (non-empty) by `to`.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
// True when `s` holds an ASCII control character (below 32, or 127) other than those in
// `allowed`. User names, passwords and header values must hold none: a CR or LF in them
// would add commands or headers to what is sent to a server.
bool HasControlCharacter(std::string_view s, std::string_view allowed = {});

}  // namespace Platform
