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

}  // namespace Platform
